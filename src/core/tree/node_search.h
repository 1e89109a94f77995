// Walks over the nodes of a tree. Trees nest without bound, so the walks
// keep their own stack rather than recursing.
#ifndef VESK_CORE_TREE_NODE_SEARCH_H_
#define VESK_CORE_TREE_NODE_SEARCH_H_

#include <vector>

#include "core/tree/node.h"
#include "core/tree/walk_keys.h"

namespace vesk {

// Whether any node of a tree passes a test, keys included.
template <typename Test>
bool any_node(const Node& root, Test&& test) {
  std::vector<const Node*> pending{&root};
  WalkKeys keys;
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (test(*node)) return true;
    if (const Mapping* m = node->as_mapping()) {
      for (const auto& pair : m->pairs) {
        const Node& value = pair.second;
        pending.push_back(keys.hold(pair));
        pending.push_back(&value);
      }
    } else if (const Sequence* s = node->as_sequence()) {
      for (const Node& item : s->items) pending.push_back(&item);
    }
  }
  return false;
}

// Calls `visit` on `root` and on every mapping value and sequence item
// below it, each node before those it holds. Keys are not visited: they are
// texts that edits and ranges of values do not reach. `visit` may change a
// node, but not which pairs or items it holds.
template <typename Visit>
void for_each_value(Node& root, Visit&& visit) {
  std::vector<Node*> pending{&root};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    visit(*node);
    if (Mapping* m = node->as_mapping()) {
      for (auto it = m->pairs.begin(); it != m->pairs.end(); ++it) pending.push_back(&it.value());
    } else if (Sequence* s = node->as_sequence()) {
      for (Node& item : s->items) pending.push_back(&item);
    }
  }
}

}  // namespace vesk

#endif  // VESK_CORE_TREE_NODE_SEARCH_H_
