// Aliases that a tree, written in its order, would put before their anchor.
//
// A text defines each anchor before its aliases. A tree keeps that order as
// loaded, but merge keys hoist the pairs they copy ahead of a mapping's own
// entries: a copied pair may hold an alias of an anchor that one of those
// own entries defines. Written as it stands, the alias would come first and
// the text would not load. Such an alias is written as a copy of the node
// the anchor names next in the tree's order; that node keeps its anchor, so
// later aliases still name it.
#ifndef VESK_CORE_TREE_FORWARD_ALIASES_H_
#define VESK_CORE_TREE_FORWARD_ALIASES_H_

#include <optional>

#include "core/tree/node.h"

namespace vesk {

// A copy of the whole document `root` in which every alias (not a key) that
// no definition of its anchor precedes, but a later one follows, is that
// later node's copy without its own anchor; none when there is no such
// alias.
std::optional<Node> expand_forward_aliases(const Node& root);

// The same for `part`, a node of the document `root` written again in its
// place: the anchors defined before it in the document count as preceding
// its aliases, and a later definition may stand inside it or after it.
// None when no alias of `part` needs a copy (or `part` is not in `root`).
std::optional<Node> expand_forward_aliases(const Node& root, const Node& part);

}  // namespace vesk

#endif  // VESK_CORE_TREE_FORWARD_ALIASES_H_
