// What an alias written as a mapping key ("*a : 1") stands for.
//
// An alias key is the key its anchor names: to a reader of the tree, the
// entry `*a : 1` under `x: &a k` is the entry "k". An edit that adds the
// key "k" to that mapping would write it twice (a load that refuses
// repeated keys refuses the text), and a path naming "k" does not reach
// the alias's entry: such an edit is refused, not carried out beside it.
#ifndef VESK_CORE_TREE_ALIAS_KEYS_H_
#define VESK_CORE_TREE_ALIAS_KEYS_H_

#include <span>
#include <string_view>

#include "core/tree/node.h"

namespace vesk {

// Whether an alias among the keys of `mapping` (a node of the document
// `root`) names a scalar whose text is `key`. An alias names the most
// recent anchor of its name before it in the tree's order, or, when none
// precedes it (a copy a merge key hoisted), the next one. Costs nothing
// for a mapping without alias keys; a walk of the document otherwise.
bool alias_key_stands_for(const Node& root, const Mapping& mapping, std::string_view key);

// Whether an alias key anywhere in the document `root` has one of the
// names in `anchors`: the entry's key is then the anchored node itself,
// shown (when it is a collection) with every style and comment it has.
// Costs a walk of the document's mappings when `anchors` is not empty.
bool alias_key_names_any(const Node& root, std::span<const std::string_view> anchors);

}  // namespace vesk

#endif  // VESK_CORE_TREE_ALIAS_KEYS_H_
