#include "core/tree/forward_aliases.h"
#include "core/tree/walk_keys.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vesk {
namespace {

// Visits the nodes below and at `root` in the order a writer puts them:
// a mapping's keys before their values, pairs and items in order. `visit`
// gets each node, whether it is a key, and its place in that order
// (counted from `first_place`), and returns whether to go into it; a
// visit may also stop the walk by setting `stop`.
template <typename N, typename Visit>
void in_text_order(N& root, Visit&& visit, size_t first_place = 0) {
  struct Pending {
    N* node;
    bool key;
  };
  std::vector<Pending> pending{{&root, false}};
  WalkKeys keys;
  size_t place = first_place;
  bool stop = false;
  while (!pending.empty() && !stop) {
    const Pending next = pending.back();
    pending.pop_back();
    if (!visit(*next.node, next.key, place++, stop)) continue;
    if (auto* m = next.node->as_mapping()) {
      for (auto it = m->pairs.end(); it != m->pairs.begin();) {
        --it;
        pending.push_back({&it.value(), false});
        // Keys are visited for their place alone; none is changed.
        pending.push_back({const_cast<N*>(keys.hold(*it)), true});
      }
    } else if (auto* s = next.node->as_sequence()) {
      for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) pending.push_back({&*it, false});
    }
  }
}

const std::optional<std::string>& anchor_of(const Node& node) {
  static const std::optional<std::string> none;
  const NodeMeta* meta = node.meta();
  return meta != nullptr ? meta->anchor() : none;
}

// The names of the aliases in `part` (not keys) that no definition inside
// `part` precedes.
std::unordered_set<std::string> open_alias_names(const Node& part) {
  std::unordered_set<std::string> defined;
  std::unordered_set<std::string> open;
  in_text_order(part, [&](const Node& node, bool key, size_t, bool&) {
    if (const Alias* a = node.as_alias()) {
      if (!key && !defined.contains(a->name)) open.insert(a->name);
      return false;
    }
    if (const auto& anchor = anchor_of(node)) defined.insert(*anchor);
    return true;
  });
  return open;
}

}  // namespace

std::optional<Node> expand_forward_aliases(const Node& root, const Node& part) {
  // Most parts name only anchors defined before their aliases: settled
  // without walking the rest of the document.
  std::unordered_set<std::string> open = open_alias_names(part);
  if (open.empty()) return std::nullopt;
  // Where `part` stands in the document's order, and the definitions of
  // the open names before it and at or after it.
  std::optional<size_t> part_place;
  std::unordered_set<std::string> named_before;
  struct Definition {
    size_t place;
    const Node* node;
  };
  std::unordered_map<std::string, std::vector<Definition>> definitions;
  std::vector<std::pair<size_t, std::string>> aliases;
  in_text_order(root, [&](const Node& node, bool key, size_t place, bool& stop) {
    if (&node == &part) {
      part_place = place;
      std::erase_if(open, [&](const std::string& name) { return named_before.contains(name); });
      if (open.empty()) stop = true;
    }
    if (const Alias* a = node.as_alias()) {
      if (!key && part_place && open.contains(a->name)) aliases.emplace_back(place, a->name);
      return false;
    }
    if (const auto& anchor = anchor_of(node)) {
      if (!part_place) {
        named_before.insert(*anchor);
      } else if (open.contains(*anchor)) {
        definitions[*anchor].push_back(Definition{place, &node});
      }
    }
    return true;
  });
  if (!part_place) return std::nullopt;  // not a node of the document
  // The aliases to write as copies, by place, with the node each copies.
  // (Aliases after the part were gathered too: they are never asked for.)
  std::unordered_map<size_t, const Node*> forward;
  for (const auto& [place, name] : aliases) {
    auto found = definitions.find(name);
    if (found == definitions.end() || found->second.front().place < place) continue;
    forward.emplace(place, found->second.front().node);
  }
  if (forward.empty()) return std::nullopt;
  Node copy = clone_node(part);
  bool changed = false;
  in_text_order(
      copy,
      [&](Node& node, bool key, size_t place, bool&) {
        if (key || node.as_alias() == nullptr) return true;
        auto found = forward.find(place);
        if (found == forward.end()) return false;
        node = clone_node(*found->second);
        node.meta()->anchor().reset();
        changed = true;
        return false;  // the copy's nodes have no places in the order counted
      },
      *part_place);
  if (!changed) return std::nullopt;
  return copy;
}

std::optional<Node> expand_forward_aliases(const Node& root) {
  return expand_forward_aliases(root, root);
}

}  // namespace vesk
