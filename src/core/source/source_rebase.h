// A document's tree found again in a text written from it.
//
// Edits are spliced by the source ranges of the tree's nodes, which index
// the text the tree was loaded from. Once the edits are flushed into a new
// text (the splice joined, or the tree written anew), those ranges point
// into the old one. Rebasing loads the new text and gives each node of the
// tree the range (and comment attachment) of the node at its place there,
// so later edits splice into the new text. The tree's values stay: a
// scalar a tag handler rewrote keeps its result though the text holds what
// was written.
#ifndef VESK_CORE_SOURCE_SOURCE_REBASE_H_
#define VESK_CORE_SOURCE_SOURCE_REBASE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/tree/node.h"

namespace vesk {

// Gives `tree` the source ranges, comments, scalar styles and flow styles
// of `fresh` when the two have the same shape: the same kinds (a Null may
// stand for a plain scalar), the same number of entries and items, mapping
// keys with the same texts in the same order, aliases to the same names,
// and scalars both plain or both not (which decides how they read). False
// when they differ anywhere; `tree` may then have taken some ranges and
// must not be spliced by them.
bool adopt_source_ranges(Node& tree, const Node& fresh);

// Loads document `index` (the last when none) of `text` and rebases `tree`
// on it, with merge keys resolved as the tree shows them (resolved, or kept
// as "<<" keys by a load that did not resolve them); false when the text
// does not load either way or does not hold the tree's shape.
bool rebase_source_ranges(Node& tree, std::string_view text, std::optional<uint64_t> index);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_SOURCE_REBASE_H_
