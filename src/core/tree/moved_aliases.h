// Aliases inside a node that an edit moves to a later place of its tree.
//
// An alias names the most recent anchor of its name before it in the
// tree's order. A node moved later in that order (an entry a merge key
// brought in, which an edit inside it makes its mapping's own, after the
// mapping's own entries) may pass a newer definition of a name its aliases
// use: they would name that node from then on, and the moved value would
// change without any edit of it. Noted before the move, each such alias
// becomes a copy of the node it named (without that node's anchor) after it.
#ifndef VESK_CORE_TREE_MOVED_ALIASES_H_
#define VESK_CORE_TREE_MOVED_ALIASES_H_

#include <unordered_map>

#include "core/tree/node.h"

namespace vesk {

class MovedAliases {
 public:
  // What each alias inside `part` (a node of `root`, not a key) names now.
  // Costs a walk of the tree when `part` holds an alias.
  static MovedAliases note(const Node& root, const Node& part);

  // After `part` (the same node, moved within `root`): each alias noted
  // that names another node now, or none, becomes a copy of the node it
  // named. Returns whether any did.
  bool settle(const Node& root, Node& part);

 private:
  struct Named {
    const Node* node = nullptr;  // as it stood when noted
    Node copy;                   // taken then, as its place may move
  };
  std::unordered_map<const Alias*, Named> named_;
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_MOVED_ALIASES_H_
