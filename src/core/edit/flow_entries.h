// The bytes of the entries of a flow collection written in the text.
//
// An edit that changes one entry of "[a, b]" or "{x: 1 , y: 2}" in place
// needs to know where each entry's text begins and ends (its properties
// before it, a key through its value) and what separates it from its
// neighbours, so that the rest of the collection keeps its own spacing.
#ifndef VESK_CORE_EDIT_FLOW_ENTRIES_H_
#define VESK_CORE_EDIT_FLOW_ENTRIES_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/edit/edit_regions.h"
#include "core/tree/node.h"

namespace vesk {

// The bytes of one entry: an item, or a key through its value, with the
// properties written before it on its line.
struct FlowEntrySpan {
  uint64_t start = 0;
  uint64_t end = 0;
  // The range of the node it writes (the item, or the key through the
  // value), for the pieces to know what a removal takes with it.
  SourceRange node;
};

// A flow collection written in the text: its range holds its brackets.
bool is_written_flow(const Node& node, std::string_view text);

// The number of items or pairs of a collection.
size_t flow_entry_count(const Node& collection);

// The bytes of entry `i` of a flow collection; none when the text does not
// show them plainly (an alias, a single pair written without braces, a
// property on an earlier line, an entry an edit added).
std::optional<FlowEntrySpan> flow_entry_span(const Node& collection, size_t i,
                                             std::string_view text);

// The bytes that go with entry `i` of a flow collection of two or more
// when its separator stands on its line: the entry and the separator after
// it up to the next entry ("b, " of "[a, b, c]"), or, for the last entry,
// the separator before it from the end of the entry before ("  , c" of
// "{a: 1 , c: 2}"). The spacing of the separators left is the text's own.
// In a mapping that merges, where the pairs beside the entry are the ones
// the merge brought in, the separator beside it in the text goes (", b: 2"
// of "{<<: *m, b: 2}"). None when the separator breaks the line or holds
// a comment.
std::optional<SourceRange> flow_entry_with_separator(const Node& collection, size_t i,
                                                     std::string_view text);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_FLOW_ENTRIES_H_
