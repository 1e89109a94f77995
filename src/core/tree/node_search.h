// Whether any node of a tree passes a test, keys included. Trees nest
// without bound, so the search keeps its own stack rather than recursing.
#ifndef VESK_CORE_TREE_NODE_SEARCH_H_
#define VESK_CORE_TREE_NODE_SEARCH_H_

#include <vector>

#include "core/tree/node.h"

namespace vesk {

template <typename Test>
bool any_node(const Node& root, Test&& test) {
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (test(*node)) return true;
    if (const Mapping* m = node->as_mapping()) {
      for (const auto& [key, value] : m->pairs) {
        pending.push_back(&key);
        pending.push_back(&value);
      }
    } else if (const Sequence* s = node->as_sequence()) {
      for (const Node& item : s->items) pending.push_back(&item);
    }
  }
  return false;
}

}  // namespace vesk

#endif  // VESK_CORE_TREE_NODE_SEARCH_H_
