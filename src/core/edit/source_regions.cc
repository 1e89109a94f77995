#include "core/edit/source_regions.h"

#include <algorithm>
#include <cassert>
#include <string_view>
#include <utility>

#include "core/scalars/scalar_resolution.h"
#include "core/scalars/unicode_text.h"
#include "core/tree/key_index.h"

namespace vesk {
namespace {

bool is_flow(const Node& node) {
  if (const Mapping* m = node.as_mapping()) return m->flow_style();
  if (const Sequence* s = node.as_sequence()) return s->flow_style;
  return false;
}

bool has_range(const Node& node) {
  const NodeMeta* meta = node.meta();
  return meta != nullptr && meta->source_range.has_value();
}

// Texts that a plain scalar cannot keep in a quoted style's place: empty,
// with a blank (any White_Space) or one of the indicators below.
bool needs_plain_as_given(std::string_view text) {
  if (text.empty()) return true;
  if (text.find_first_of(":{}[],&#*!|>") != std::string_view::npos) return true;
  while (!text.empty()) {
    const DecodedChar c = decode_utf8_at(text);
    if (is_unicode_white_space(c.code)) return true;
    text.remove_prefix(c.length);
  }
  return false;
}

// The chomping the block writer gives `text`: line feeds alone have no
// content line to clip to, so even a single one needs Keep.
ChompingMode chomping_for(std::string_view text) {
  if (text.empty() || text.back() != '\n') return ChompingMode::Strip;
  if (text.size() >= 2 && text[text.size() - 2] == '\n') return ChompingMode::Keep;
  if (text.size() == 1) return ChompingMode::Keep;
  return ChompingMode::Clip;
}

bool is_standard_tag(const Tag& tag) {
  return tag.handle == "!!" ||
         (tag.handle.empty() && tag.suffix.starts_with(kStandardTagHandle));
}

bool resolves_as_text(const ResolvedScalar& value) {
  return std::holds_alternative<std::string_view>(value);
}

// A plain scalar of a new node that the core schema reads as text (so it was
// made from a string) but `schema` reads as something else.
bool schema_retypes(const Scalar& s, const SchemaHandle& schema) {
  if (s.style != ScalarNotation::Plain || s.meta.tag()) return false;
  const std::string_view text = s.value.view();
  return resolves_as_text(resolve_core_scalar(text)) &&
         !resolves_as_text(resolve_scalar(schema, text));
}

}  // namespace

std::string segment_text(const PathSegment& segment) {
  if (const std::string* key = std::get_if<std::string>(&segment)) return *key;
  return std::to_string(std::get<int64_t>(segment));
}

bool node_matches(const Node& a, const Node& b) {
  // Keys on paths are almost always scalars; collections as keys are rare
  // and shallow, so plain recursion serves them.
  switch (a.kind()) {
    case NodeKind::Scalar:
      return b.kind() == NodeKind::Scalar && a.as_scalar()->value == b.as_scalar()->value;
    case NodeKind::Null:
      return b.kind() == NodeKind::Null;
    case NodeKind::Alias:
      return false;
    case NodeKind::Sequence: {
      const Sequence* sb = b.as_sequence();
      const Sequence& sa = *a.as_sequence();
      if (sb == nullptr || sb->items.size() != sa.items.size()) return false;
      return std::equal(sa.items.begin(), sa.items.end(), sb->items.begin(), node_matches);
    }
    case NodeKind::Mapping: {
      const Mapping* mb = b.as_mapping();
      const Mapping& ma = *a.as_mapping();
      if (mb == nullptr || mb->pairs.size() != ma.pairs.size()) return false;
      for (const auto& pair : ma.pairs) {
        const PairKey ka = key_of(pair);
        const Node& va = pair.second;
        bool found = false;
        for (const auto& other : mb->pairs) {
          const PairKey kb = key_of(other);
          const Node& vb = other.second;
          if (node_matches(*ka, *kb) && node_matches(va, vb)) {
            found = true;
            break;
          }
        }
        if (!found) return false;
      }
      return true;
    }
  }
  return false;
}

// A scalar key's identity is its text alone (key_eq), so the mapping's own
// hash lookup finds the one scalar key with that text without a scan: an
// edit of a large mapping costs the same as one of a small mapping.
MappingPairs::iterator find_entry_by_text(Mapping& mapping, std::string_view key) {
  Scalar probe;
  probe.value = SharedText(key);
  auto it = mapping.pairs.find(Node(std::move(probe)));
  if (it != mapping.pairs.end()) return it;
  const std::optional<size_t> at = find_collection_key(mapping, key);
  return at ? mapping.pairs.begin() + static_cast<std::ptrdiff_t>(*at) : it;
}

MappingPairs::const_iterator find_entry_by_text(const Mapping& mapping, std::string_view key) {
  Scalar probe;
  probe.value = SharedText(key);
  auto it = mapping.pairs.find(Node(std::move(probe)));
  if (it != mapping.pairs.end()) return it;
  const std::optional<size_t> at = find_collection_key(mapping, key);
  return at ? mapping.pairs.begin() + static_cast<std::ptrdiff_t>(*at) : it;
}

Result<std::vector<Node*>, PathError> collect_path_nodes(Node& root,
                                                         std::span<const PathSegment> path) {
  std::vector<Node*> stack;
  stack.reserve(path.size() + 1);
  stack.push_back(&root);
  for (const PathSegment& segment : path) {
    Node& current = *stack.back();
    if (const std::string* key = std::get_if<std::string>(&segment)) {
      Mapping* m = current.as_mapping();
      if (m == nullptr) return PathError{PathError::CannotDescendIntoScalar{*key}};
      auto it = find_entry_by_text(*m, *key);
      if (it == m->pairs.end()) return PathError{PathError::MissingPath{*key}};
      stack.push_back(&it.value());
      continue;
    }
    const int64_t position = std::get<int64_t>(segment);
    Sequence* s = current.as_sequence();
    if (s == nullptr) {
      return PathError{PathError::CannotDescendIntoScalar{std::to_string(position)}};
    }
    const int64_t size = static_cast<int64_t>(s->items.size());
    const int64_t index = position < 0 ? position + size : position;
    if (index < 0 || index >= size) {
      return PathError{PathError::MissingPath{std::to_string(position)}};
    }
    stack.push_back(&s->items[static_cast<size_t>(index)]);
  }
  return stack;
}

EditError edit_path_error(const Node& root, std::span<const PathSegment> path, PathError error) {
  const Node* current = &root;
  for (const PathSegment& segment : path) {
    if (current->kind() == NodeKind::Alias) return EditError{EditError::CannotEditAlias{}};
    if (const std::string* key = std::get_if<std::string>(&segment)) {
      const Mapping* m = current->as_mapping();
      if (m == nullptr) break;
      auto it = find_entry_by_text(*m, *key);
      if (it == m->pairs.end()) break;
      current = &it->second;
      continue;
    }
    const Sequence* s = current->as_sequence();
    if (s == nullptr) break;
    const int64_t size = static_cast<int64_t>(s->items.size());
    const int64_t position = std::get<int64_t>(segment);
    const int64_t index = position < 0 ? position + size : position;
    if (index < 0 || index >= size) break;
    current = &s->items[static_cast<size_t>(index)];
  }
  return EditError{EditError::Path{std::move(error)}};
}

Result<const Node*, PathError> find_node_at_path(const Node& root,
                                                 std::span<const PathSegment> path) {
  // The walk changes nothing; the mutable form serves both.
  auto stack = collect_path_nodes(const_cast<Node&>(root), path);
  if (!stack) return std::move(stack).error();
  return static_cast<const Node*>(stack.value().back());
}

bool path_is_spliceable(std::span<Node* const> stack) {
  for (const Node* node : stack) {
    if (node->kind() == NodeKind::Alias || is_flow(*node) || !has_range(*node)) return false;
  }
  if (stack.empty()) return true;
  const Node& last = *stack.back();
  // Alias keys are written where their range says (range_of); alias items
  // have none, so where an item goes among them is not known.
  if (const Sequence* s = last.as_sequence()) {
    assert(tallies_hold(*s));
    if (s->alias_items != 0) return false;
  }
  return true;
}

const Node& last_written_node(const Node& node) {
  const Node* last = &node;
  for (;;) {
    if (const Mapping* m = last->as_mapping(); m != nullptr && !m->flow_style() && !m->pairs.empty()) {
      last = &(m->pairs.end() - 1).value();
    } else if (const Sequence* s = last->as_sequence();
               s != nullptr && !s->flow_style && !s->items.empty()) {
      last = &s->items.back();
    } else {
      return *last;
    }
  }
}

bool ends_with_kept_block_scalar(const Node& node) {
  const Scalar* scalar = last_written_node(node).as_scalar();
  return scalar != nullptr &&
         (scalar->style == ScalarNotation::Literal || scalar->style == ScalarNotation::Folded) &&
         scalar->chomping == ChompingMode::Keep;
}

bool ends_with_block_scalar(const Node& node) {
  const Scalar* scalar = last_written_node(node).as_scalar();
  return scalar != nullptr &&
         (scalar->style == ScalarNotation::Literal || scalar->style == ScalarNotation::Folded);
}

uint64_t past_wide_blank_lines(std::string_view text, uint64_t end, uint64_t column) {
  uint64_t through = end;
  for (uint64_t line = end; line < text.size();) {
    uint64_t p = line;
    while (p < text.size() && text[p] == ' ') ++p;
    const uint64_t width = p - line;
    if (p < text.size() && text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ++p;
    if (p < text.size() && text[p] != '\n') break;
    line = p < text.size() ? p + 1 : p;
    if (width > column) through = line;
  }
  return through;
}

bool plain_reads_as_text(const SchemaHandle& schema, std::string_view text) {
  // The core and yaml1.1 readings give integers wider than 64 bits as
  // integers all the same (Python ints), though they type only 64-bit ones.
  const bool wide_integers =
      schema.kind() == SchemaKind::Core || schema.kind() == SchemaKind::Yaml11;
  if (wide_integers && core_integer_text(text)) return false;
  return resolves_as_text(resolve_scalar(schema, text));
}

Node carry_node_metadata(Node fresh, const Node& old, const SchemaHandle& schema) {
  if (fresh.kind() == NodeKind::Alias) return fresh;
  const NodeMeta* old_meta = old.meta();
  NodeMeta& meta = *fresh.meta();
  meta.source_range.reset();
  if (const Alias* alias = old.as_alias()) {
    // The comment after an alias on its line stays there, as after any
    // value.
    if (alias->comment && !alias->comment->standalone && !meta.comment()) {
      meta.comment() = alias->comment;
    }
    return fresh;
  }
  if (old_meta == nullptr) return fresh;
  // A scalar or null takes the old node's place in the text as a whole, so
  // it keeps the old range: a later edit of it, or of a neighbour in its
  // sequence, replaces that region again instead of writing everything
  // anew. A new collection has no ranges inside it and stays without one.
  if (fresh.kind() == NodeKind::Scalar || fresh.kind() == NodeKind::Null) {
    meta.source_range = old_meta->source_range;
  }
  if (fresh.kind() != old.kind()) {
    if (old_meta->anchor() && !meta.anchor()) meta.anchor() = old_meta->anchor();
    // A comment that trailed the old value on its line stays there: after
    // a new value written on that line, or after the key of a block
    // collection written below it.
    if (old_meta->comment() && !meta.comment()) {
      if (!old_meta->comment()->standalone) {
        meta.comment() = old_meta->comment();
      } else if (old_meta->comment()->trailing) {
        meta.comment() = std::optional<Comment>(old_meta->comment()->trailing);
      }
    }
    return fresh;
  }
  meta.comment() = old_meta->comment();
  meta.anchor() = old_meta->anchor();
  // A standard tag ("!!int") names the old value's type, which the new value
  // brings itself; an application's tag is carried.
  if (!meta.tag() && old_meta->tag() && !is_standard_tag(*old_meta->tag())) meta.tag() = old_meta->tag();
  if (Mapping* m = fresh.as_mapping()) {
    m->set_flow_style(m->flow_style() || old.as_mapping()->flow_style());
  } else if (Sequence* s = fresh.as_sequence()) {
    s->flow_style = s->flow_style || old.as_sequence()->flow_style;
  } else if (Scalar* scalar = fresh.as_scalar()) {
    const Scalar& before = *old.as_scalar();
    const std::string_view text = scalar->value.view();
    const bool before_block =
        before.style == ScalarNotation::Literal || before.style == ScalarNotation::Folded;
    if (scalar->style == ScalarNotation::Plain && before.style != ScalarNotation::Plain &&
        !needs_plain_as_given(text) && plain_reads_as_text(schema, text)) {
      scalar->style = before.style;
    } else if (before_block && scalar->style == ScalarNotation::DoubleQuoted) {
      // A string that needed quotes (several lines, say) keeps the block
      // style it replaces: a block scalar holds any text as text.
      scalar->style = before.style;
    }
    if (scalar->style == ScalarNotation::Literal || scalar->style == ScalarNotation::Folded) {
      scalar->chomping = chomping_for(text);
    } else {
      scalar->chomping = ChompingMode::Clip;
    }
  }
  return fresh;
}

void quote_for_schema(Node& node, const SchemaHandle& schema) {
  if (schema.kind() == SchemaKind::Core) return;
  std::vector<Node*> stack{&node};
  while (!stack.empty()) {
    Node* current = stack.back();
    stack.pop_back();
    if (Scalar* s = current->as_scalar()) {
      if (schema_retypes(*s, schema)) s->style = ScalarNotation::DoubleQuoted;
    } else if (Mapping* m = current->as_mapping()) {
      // Keys are hashed with their style and cannot change in place: a
      // mapping with a key to quote is built anew.
      bool rekey = false;
      for (const auto& pair : m->pairs) {
        const PairKey key = key_of(pair);
        const Scalar* k = key->as_scalar();
        if (k != nullptr && schema_retypes(*k, schema)) rekey = true;
      }
      if (rekey) {
        MappingPairs pairs;
        pairs.reserve(m->pairs.size());
        for (auto it = m->pairs.begin(); it != m->pairs.end(); ++it) {
          Node key = clone_node(*it.key());
          if (Scalar* k = key.as_scalar(); k != nullptr && schema_retypes(*k, schema)) {
            k->style = ScalarNotation::DoubleQuoted;
          }
          pairs.emplace(std::move(key), std::move(it.value()));
        }
        m->pairs = std::move(pairs);
      }
      for (auto it = m->pairs.begin(); it != m->pairs.end(); ++it) stack.push_back(&it.value());
    } else if (Sequence* q = current->as_sequence()) {
      for (Node& item : q->items) stack.push_back(&item);
    }
  }
}

}  // namespace vesk
