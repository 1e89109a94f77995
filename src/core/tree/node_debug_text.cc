// node_debug_text: a one-line rendering of a subtree for failure texts and
// tests. Written on an explicit stack like every other walk of the tree.
#include <cstdio>
#include <string>
#include <vector>

#include "core/scalars/unicode_text.h"
#include "core/tree/node.h"
#include "core/tree/walk_keys.h"

namespace vesk {
namespace {

// Characters written as \u{...}: controls, and the format, combining and
// private-use characters that would render invisibly or merge with their
// neighbours. The ranges cover the common blocks, not every such character.
bool needs_code_escape(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) return true;
  if ((c >= 0x300 && c <= 0x36F) || (c >= 0x483 && c <= 0x489) || (c >= 0x591 && c <= 0x5BD) ||
      (c >= 0x610 && c <= 0x61A) || (c >= 0x64B && c <= 0x65F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
      (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
      (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
      (c >= 0xE0100 && c <= 0xE01EF)) {
    return true;
  }
  if ((c >= 0x1680 && c <= 0x1680) || (c >= 0x2000 && c <= 0x200F) ||
      (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
      c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)) {
    return true;
  }
  if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return true;
  // Masking off the low bit catches the last two code points of every plane: 0x1FFFF & 0xFFFE
  // gives 0xFFFE, as does 0xFFFE itself.
  return (c & 0xFFFE) == 0xFFFE;  // noncharacters
}

void append_code_escape(std::string& out, uint32_t code) {
  // Sixteen bytes hold the longest output: three for the opening, at most eight hex digits, the
  // closing brace and the terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", code);
  out += buf;
}

// Decodes one character per pass and either writes an escape or copies that character's bytes
// unchanged, so valid text keeps its original encoding.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    DecodedChar d = decode_utf8_at(text);
    if (d.code == kNotACharacter) {
      // A byte that is not UTF-8: shown as the replacement character.
      append_code_escape(out, 0xFFFD);
    } else if (d.code == '"') {
      out += "\\\"";
    } else if (d.code == '\\') {
      out += "\\\\";
    } else if (d.code == '\t') {
      out += "\\t";
    } else if (d.code == '\r') {
      out += "\\r";
    } else if (d.code == '\n') {
      out += "\\n";
    } else if (d.code == 0) {
      out += "\\0";
    } else if (needs_code_escape(d.code)) {
      append_code_escape(out, d.code);
    } else {
      out.append(text.substr(0, d.length));
    }
    // Advances by the decoded length whichever branch ran, including the one for an invalid byte.
    text.remove_prefix(d.length);
  }
  out += '"';
}

void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

// Writes comment, anchor and tag in that order, then the source range only when with_ranges is
// set, so two nodes that differ only in position render alike without it.
void append_meta(std::string& out, const NodeMeta& meta, bool with_ranges) {
  out += "NodeMeta { comment: ";
  if (meta.comment()) {
    out += "Some(Comment { text: ";
    append_quoted(out, meta.comment()->text.view());
    out += ", standalone: ";
    append_bool(out, meta.comment()->standalone);
    out += " })";
  } else {
    out += "None";
  }
  out += ", anchor: ";
  if (meta.anchor()) {
    out += "Some(";
    append_quoted(out, *meta.anchor());
    out += ")";
  } else {
    out += "None";
  }
  out += ", tag: ";
  if (meta.tag()) {
    out += "Some(Tag { handle: ";
    append_quoted(out, meta.tag()->handle);
    out += ", suffix: ";
    append_quoted(out, meta.tag()->suffix);
    out += " })";
  } else {
    out += "None";
  }
  if (!with_ranges) {
    out += " }";
    return;
  }
  out += ", source_range: ";
  if (meta.source_range) {
    // A range from 3 to 7 renders as Some((3, 7)).
    out += "Some((" + std::to_string(meta.source_range->start) + ", " +
           std::to_string(meta.source_range->end) + "))";
  } else {
    out += "None";
  }
  out += " }";
}

// What follows a collection's children: ", flow_style: ..., meta: ... }".
std::string collection_tail(char close, bool flow_style, const NodeMeta& meta,
                            bool with_ranges) {
  // For ']' with flow style set this starts "], flow_style: true, meta: NodeMeta {", and the final
  // " }" closes the collection's own opening brace.
  std::string tail(1, close);
  tail += ", flow_style: ";
  append_bool(tail, flow_style);
  tail += ", meta: ";
  append_meta(tail, meta, with_ranges);
  tail += " }";
  return tail;
}

std::string debug_text(const Node& root, bool with_ranges) {
  std::string out;
  // Either a node to render or a text to write; pushed in reverse order.
  struct Step {
    const Node* node;
    std::string text;
  };
  // Steps are popped from the back, so a collection pushes its closing text first and its children
  // last to first; nesting depth grows this vector instead of the call stack.
  std::vector<Step> steps;
  WalkKeys keys;
  steps.push_back({&root, {}});
  while (!steps.empty()) {
    // Moved out and popped before handling, since the pushes below may reallocate the vector and
    // would invalidate a reference into it.
    Step step = std::move(steps.back());
    steps.pop_back();
    if (step.node == nullptr) {
      out += step.text;
      continue;
    }
    const Node& node = *step.node;
    switch (node.kind()) {
      case NodeKind::Scalar: {
        const Scalar& s = *node.as_scalar();
        out += "Scalar { value: ";
        append_quoted(out, s.value.view());
        out += ", style: ";
        out += scalar_notation_name(s.style);
        out += ", chomping: ";
        out += chomping_mode_name(s.chomping);
        out += ", meta: ";
        append_meta(out, s.meta, with_ranges);
        out += " }";
        break;
      }
      case NodeKind::Null:
        out += "Null { meta: ";
        append_meta(out, node.as_null()->meta, with_ranges);
        out += " }";
        break;
      // An alias shows only its name, with no metadata.
      case NodeKind::Alias:
        out += "Alias { name: ";
        append_quoted(out, node.as_alias()->name);
        out += " }";
        break;
      case NodeKind::Sequence: {
        const Sequence& s = *node.as_sequence();
        out += "Sequence { items: [";
        steps.push_back({nullptr, collection_tail(']', s.flow_style, s.meta, with_ranges)});
        // For items a and b the pushes are tail, b, ", ", a; popping gives a, ", ", b, tail, which
        // reads "[a, b], flow_style: ...".
        for (size_t i = s.items.size(); i-- > 0;) {
          steps.push_back({&s.items[i], {}});
          if (i > 0) steps.push_back({nullptr, ", "});
        }
        break;
      }
      case NodeKind::Mapping: {
        const Mapping& m = *node.as_mapping();
        out += "Mapping { pairs: {";
        steps.push_back({nullptr, collection_tail('}', m.flow_style(), m.meta, with_ranges)});
        // Each pair pushes value, ": ", key, so it pops as "key: value"; the separator goes before
        // every pair but the first.
        for (size_t i = m.pairs.size(); i-- > 0;) {
          const auto& entry = *m.pairs.nth(i);
          steps.push_back({&entry.second, {}});
          steps.push_back({nullptr, ": "});
          // The key pointer is dereferenced only when popped, so what keys.hold returns must stay
          // valid until then; keys lives for the whole walk.
          steps.push_back({keys.hold(entry), {}});
          if (i > 0) steps.push_back({nullptr, ", "});
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace

std::string node_debug_text(const Node& node) { return debug_text(node, true); }

std::string node_key_text(const Node& key) {
  // A null key becomes the bare word null; other keys render without source ranges, so equal keys
  // at different positions give equal text.
  if (key.kind() == NodeKind::Null) return "null";
  return debug_text(key, false);
}

// True for null and for texts that start with a collection's prefix; a scalar's or an alias's text
// starts "Scalar {" or "Alias {" and gives false.
bool may_be_key_text_of_collection(std::string_view text) {
  return text == "null" || text.starts_with("Sequence {") || text.starts_with("Mapping {");
}

}  // namespace vesk
