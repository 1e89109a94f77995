#include "core/tree/forward_aliases.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vesk {
namespace {

// Visits the nodes below and at `root` in the order a writer puts them:
// a mapping's keys before their values, pairs and items in order. `visit`
// gets each node, whether it is a key, and its place in that order, and
// returns whether to go into it.
template <typename N, typename Visit>
void in_text_order(N& root, Visit&& visit) {
  struct Pending {
    N* node;
    bool key;
  };
  std::vector<Pending> pending{{&root, false}};
  size_t place = 0;
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    if (!visit(*next.node, next.key, place++)) continue;
    if (auto* m = next.node->as_mapping()) {
      for (auto it = m->pairs.end(); it != m->pairs.begin();) {
        --it;
        pending.push_back({&it.value(), false});
        // Keys are visited for their place alone; none is changed.
        pending.push_back({const_cast<N*>(&it->first), true});
      }
    } else if (auto* s = next.node->as_sequence()) {
      for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) pending.push_back({&*it, false});
    }
  }
}

}  // namespace

std::optional<Node> expand_forward_aliases(const Node& root) {
  struct Definition {
    size_t place;
    const Node* node;
  };
  std::unordered_map<std::string, std::vector<Definition>> definitions;
  std::vector<std::pair<size_t, std::string>> aliases;
  in_text_order(root, [&](const Node& node, bool key, size_t place) {
    if (const Alias* a = node.as_alias()) {
      if (!key) aliases.emplace_back(place, a->name);
      return false;
    }
    if (const NodeMeta* meta = node.meta(); meta != nullptr && meta->anchor()) {
      definitions[*meta->anchor()].push_back(Definition{place, &node});
    }
    return true;
  });
  // The aliases to write as copies, by place, with the node each copies.
  std::unordered_map<size_t, const Node*> forward;
  for (const auto& [place, name] : aliases) {
    auto found = definitions.find(name);
    if (found == definitions.end() || found->second.front().place < place) continue;
    forward.emplace(place, found->second.front().node);
  }
  if (forward.empty()) return std::nullopt;
  Node copy = clone_node(root);
  in_text_order(copy, [&](Node& node, bool key, size_t place) {
    if (key || node.as_alias() == nullptr) return true;
    auto found = forward.find(place);
    if (found == forward.end()) return false;
    node = clone_node(*found->second);
    node.meta()->anchor().reset();
    return false;  // the copy's nodes have no places in the order counted
  });
  return copy;
}

}  // namespace vesk
