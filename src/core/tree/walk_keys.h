// Keys that a walk of a tree keeps pointers to between its steps.
#ifndef VESK_CORE_TREE_WALK_KEYS_H_
#define VESK_CORE_TREE_WALK_KEYS_H_

#include <deque>

#include "core/tree/node.h"

namespace vesk {

// The key nodes of the pairs a walk has met, for walks that keep pointers
// to keys between their steps (a stack of nodes still to visit, a writer's
// queue, the node an edit's next step starts from). A mapping need not store
// a key as a node, so a key's address is asked of the walk, not of the
// mapping: `hold(pair)` gives a node that stands for the key, unchanged,
// for as long as this object lives and the pair stands. Each walk owns
// one; it is not shared between threads.
class WalkKeys {
 public:
  WalkKeys() = default;
  WalkKeys(const WalkKeys&) = delete;
  WalkKeys& operator=(const WalkKeys&) = delete;

  const Node* hold(const MappingPairs::value_type& pair) { return &pair.first; }
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_WALK_KEYS_H_
