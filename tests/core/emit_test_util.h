// Helpers for the emitter tests: comparing a tree with the tree its emitted
// text reads back as.
#ifndef VESK_TESTS_CORE_EMIT_TEST_UTIL_H_
#define VESK_TESTS_CORE_EMIT_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/emit/emitter.h"
#include "core/load/load.h"
#include "core/tree/node.h"

namespace vesk::testing {

// Whether a scalar written in `from` may read back in `to`: the writers
// keep a style unless it cannot carry the text where it stands, and then
// only ever fall back to quotes (plain to either, single to double, block
// to double). Any other change is a fault.
inline bool style_may_become(ScalarNotation from, ScalarNotation to) {
  if (from == to) return true;
  if (to == ScalarNotation::DoubleQuoted) return true;
  return from == ScalarNotation::Plain && to == ScalarNotation::SingleQuoted;
}

inline std::string tag_text(const NodeMeta& meta) {
  return meta.tag() ? "!" + fmt_tag(*meta.tag()) : std::string("(none)");
}

// How `reread` differs from `original` beyond what the emitter documents
// as unkept (emitter.h): an empty text when they agree, else the first
// difference and where it is. Compares structure, entry order (the stable
// key order when `sorted`), scalar texts, styles, chomping of block
// scalars, anchors, full tags and alias names; ignores comments and
// source ranges. Inside a flow collection every collection is written in
// flow style and in stored order (`in_flow`). Recursive: for test trees.
inline std::string tree_difference(const Node& original, const Node& reread, bool sorted = false,
                                   const std::string& path = "$", bool in_flow = false) {
  auto fail = [&](const std::string& what) { return path + ": " + what; };
  const Node& a = original;
  const Node& b = reread;
  if (a.kind() == NodeKind::Alias || b.kind() == NodeKind::Alias) {
    if (a.kind() != b.kind()) return fail("alias against non-alias");
    if (a.as_alias()->name != b.as_alias()->name) return fail("alias name");
    return "";
  }
  const NodeMeta& ma = *a.meta();
  const NodeMeta& mb = *b.meta();
  if (ma.anchor() != mb.anchor()) return fail("anchor " + ma.anchor().value_or("(none)") + " vs " +
                                          mb.anchor().value_or("(none)"));
  if (tag_text(ma) != tag_text(mb)) return fail("tag " + tag_text(ma) + " vs " + tag_text(mb));
  if (a.kind() == NodeKind::Null) {
    const Scalar* s = b.as_scalar();
    if (b.kind() == NodeKind::Null) return "";
    if (s != nullptr && s->style == ScalarNotation::Plain && s->value == "null") return "";
    return fail("null read back as something else");
  }
  if (a.kind() != b.kind()) return fail("kind differs");
  if (const Scalar* sa = a.as_scalar()) {
    const Scalar* sb = b.as_scalar();
    if (sa->value != sb->value) {
      return fail("text \"" + std::string(sa->value.view()) + "\" read back as \"" +
                  std::string(sb->value.view()) + "\"");
    }
    if (!style_may_become(sa->style, sb->style)) {
      return fail("style " + std::string(scalar_notation_name(sa->style)) + " became " +
                  std::string(scalar_notation_name(sb->style)));
    }
    const bool block = sb->style == ScalarNotation::Literal || sb->style == ScalarNotation::Folded;
    if (block && sa->style == sb->style && sa->chomping != sb->chomping) return fail("chomping");
    return "";
  }
  if (const Sequence* qa = a.as_sequence()) {
    const Sequence* qb = b.as_sequence();
    if (qa->items.size() != qb->items.size()) return fail("item count");
    if (qa->flow_style != qb->flow_style && !((qa->items.empty() || in_flow) && qb->flow_style)) {
      return fail("flow style");
    }
    for (size_t i = 0; i < qa->items.size(); ++i) {
      std::string d = tree_difference(qa->items[i], qb->items[i], sorted,
                                      path + "[" + std::to_string(i) + "]", qb->flow_style);
      if (!d.empty()) return d;
    }
    return "";
  }
  const Mapping* pa = a.as_mapping();
  const Mapping* pb = b.as_mapping();
  if (pa->pairs.size() != pb->pairs.size()) return fail("entry count");
  if (pa->flow_style() != pb->flow_style() && !((pa->pairs.empty() || in_flow) && pb->flow_style())) {
    return fail("flow style");
  }
  std::vector<const MappingPairs::value_type*> entries;
  for (const auto& entry : pa->pairs) entries.push_back(&entry);
  auto compare_in = [&](const std::vector<const MappingPairs::value_type*>& order) -> std::string {
    size_t i = 0;
    for (const auto& entry : pb->pairs) {
      const std::string at = path + "{" + std::to_string(i) + "}";
      std::string d =
          tree_difference(*key_of(*order[i]), *key_of(entry), sorted, at + ".key", pb->flow_style());
      if (d.empty()) {
        d = tree_difference(order[i]->second, entry.second, sorted, at, pb->flow_style());
      }
      if (!d.empty()) return d;
      ++i;
    }
    return "";
  };
  std::string in_stored_order = compare_in(entries);
  if (in_stored_order.empty() || !sorted || pb->flow_style()) return in_stored_order;
  // Sorted output, except for mappings written on a dash line, which keep
  // their stored order.
  auto key_text = [](const MappingPairs::value_type* e) {
    return scalar_key_text(*e).value_or(std::string_view());
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](auto* x, auto* y) { return key_text(x) < key_text(y); });
  return compare_in(entries);
}

// An option set with a name for messages.
struct NamedOptions {
  const char* name;
  EmitOptions options;
};

// The option sets the round-trip checks run under: the defaults, and
// settings at the edges of what the emitter raises or folds.
inline std::vector<NamedOptions> option_sets() {
  EmitOptions wide;
  wide.indent = 4;
  wide.indent_mapping = 4;
  wide.indent_sequence = 4;
  wide.width = 12;
  EmitOptions tight;
  tight.indent = 1;
  tight.indent_mapping = 0;
  tight.indent_sequence = 1;
  tight.width = 3;
  tight.indent_offset = 3;
  tight.explicit_start = true;
  tight.explicit_end = true;
  EmitOptions sorted;
  sorted.sort_keys = true;
  sorted.indent = 12;
  sorted.indent_sequence = 3;
  sorted.width = 0;
  // As lines written into a file are laid out: items from their dash line
  // ("- - a", "- k: v" with block values below), sequences at their key's
  // column, a wide gap after the dashes.
  BlockStyle gapped;
  gapped.mapping_indent = 3;
  gapped.sequence_indent = 0;
  gapped.item_indent = 4;
  // Built in one piece: g++ 14 warns falsely (-Wstringop-overflow) about the
  // reallocations of a vector grown entry by entry here.
  return {
      {"defaults", EmitOptions{}},
      {"indent 4, width 12", wide},
      {"indent 1, mapping 0, sequence 1, width 3, offset 3, markers", tight},
      {"sorted, indent 12, sequence 3, no folding", sorted},
      {"into a file", emit_options_for(BlockStyle{})},
      {"into a file: mapping 3, sequence 0, items 4", emit_options_for(gapped)},
  };
}

// Emits `tree`, loads the text back and returns the difference, or the
// failure of either step, with the text.
inline std::string round_trip_difference(const Node& tree, const EmitOptions& options = {}) {
  Result<std::string, EmitError> text = emit_document(tree, options);
  if (!text.ok()) return "emit failed: " + fmt_emit_error(text.error());
  Result<Node, LoadError> back = load_document(text.value(), false, 100000, true);
  if (!back.ok()) return "reload failed: " + fmt_load_error(back.error()) + "\ntext:\n" + text.value();
  std::string d = tree_difference(tree, back.value(), options.sort_keys);
  return d.empty() ? d : d + "\ntext:\n" + text.value();
}

}  // namespace vesk::testing

#endif  // VESK_TESTS_CORE_EMIT_TEST_UTIL_H_
