#include "core/tree/orphaned_aliases.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk {

bool rescue_orphaned_aliases(Node& root, const Node& removed, bool skip_top_anchor) {
  // The anchors `removed` defined, each with its last definition (the one
  // later aliases name).
  std::unordered_map<std::string, const Node*> lost;
  {
    std::vector<const Node*> stack{&removed};
    while (!stack.empty()) {
      const Node* node = stack.back();
      stack.pop_back();
      const NodeMeta* meta = node->meta();
      if (meta != nullptr && meta->anchor() && !(node == &removed && skip_top_anchor)) {
        lost[*meta->anchor()] = node;
      }
      if (const Mapping* m = node->as_mapping()) {
        for (auto it = m->pairs.rbegin(); it != m->pairs.rend(); ++it) {
          stack.push_back(&it->second);
          stack.push_back(&it->first);
        }
      } else if (const Sequence* s = node->as_sequence()) {
        for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) stack.push_back(&*it);
      }
    }
  }
  if (lost.empty()) return false;
  bool changed = false;
  std::vector<Node*> stack{&root};
  while (!stack.empty() && !lost.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    if (const Alias* alias = node->as_alias()) {
      auto found = lost.find(alias->name);
      if (found != lost.end()) {
        Node copy = clone_node(*found->second);
        clear_source_ranges(copy);
        *node = std::move(copy);
        lost.erase(found);
        changed = true;
      }
      continue;
    }
    const NodeMeta* meta = node->meta();
    if (meta != nullptr && meta->anchor()) lost.erase(*meta->anchor());  // named anew
    if (Mapping* m = node->as_mapping()) {
      const size_t n = m->pairs.size();
      for (size_t i = n; i-- > 0;) stack.push_back(&(m->pairs.begin() + i).value());
    } else if (Sequence* s = node->as_sequence()) {
      for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) stack.push_back(&*it);
    }
  }
  return changed;
}

}  // namespace vesk
