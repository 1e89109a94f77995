// Anchors that an edit removes while aliases still name them.
//
// An alias names the most recent anchor of its name before it. When an edit
// takes out a node that defines such an anchor (a deleted entry, a value
// set over), the aliases left behind would name nothing, and the text would
// no longer load. The first such alias becomes a copy of the anchored node,
// anchor included, so it and the aliases after it keep their value; the
// aliases inside that copy that name other anchors the edit removed are
// rescued the same way.
#ifndef VESK_CORE_TREE_ORPHANED_ALIASES_H_
#define VESK_CORE_TREE_ORPHANED_ALIASES_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "core/tree/node.h"

namespace vesk {

// For each anchor that `removed` (a node just taken out of the tree under
// `root`) defined and an alias left in the tree still names, the first such
// alias becomes a copy of the anchored node. Returns whether any alias
// changed. `skip_top_anchor`: the anchor of `removed` itself lives on in the
// tree (it was carried over to its replacement).
//
// Only aliases after the removed node's place named its anchors (an alias
// names the most recent anchor before it), and only anchors after that
// place name them anew. The place is `first_after`, the node that now
// stands first at it (for a key, the pair that holds it: a key need not be
// a node), when given; else `removed_at`, the offset where the
// removed node began in the text, when known; else the removed node's own
// range. Without any, the whole tree counts as after it.
//
// `took`, when given, receives each node that became a copy, in text order
// (copies inside an earlier copy included), and a null for an alias key
// that did (a key has no place of its own a path can name).
bool rescue_orphaned_aliases(Node& root, const Node& removed, bool skip_top_anchor,
                             const void* first_after = nullptr,
                             std::optional<uint64_t> removed_at = std::nullopt,
                             std::vector<const Node*>* took = nullptr);

}  // namespace vesk

#endif  // VESK_CORE_TREE_ORPHANED_ALIASES_H_
