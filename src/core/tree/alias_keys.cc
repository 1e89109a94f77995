/*
 * Answers two questions about alias keys with stack walks of the tree. alias_key_stands_for visits
 * nodes in text order, keys before values, and resolves each alias key of the given mapping to the
 * latest earlier anchor of its name, or else to the next one. alias_key_names_any only matches
 * alias-key names against a list.
 */
#include "core/tree/alias_keys.h"
#include "core/tree/walk_keys.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vesk {

bool alias_key_stands_for(const Node& root, const Mapping& mapping, std::string_view key) {
  if (!mapping.pairs.has_alias_key()) return false;
  auto is_key_text = [&](const Node& node) {
    const Scalar* s = node.as_scalar();
    return s != nullptr && s->value.view() == key;
  };
  // Maps each anchor name to the last node seen with it, so a later anchor of the same name
  // overrides an earlier one.
  std::unordered_map<std::string, const Node*> latest;
  // Names of the mapping's alias keys that no anchor preceded.
  std::unordered_set<std::string> waiting;
  struct Pending {
    const Node* node;
    bool key_of_mapping;
  };
  std::vector<Pending> pending{{&root, false}};
  WalkKeys keys;
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    const Node& node = *next.node;
    if (const Alias* alias = node.as_alias()) {
      // Only keys of `mapping` itself are pushed with key_of_mapping set, so aliases elsewhere are
      // passed over.
      if (!next.key_of_mapping) continue;
      auto found = latest.find(alias->name);
      if (found == latest.end()) {
        waiting.insert(alias->name);
      } else if (is_key_text(*found->second)) {
        return true;
      }
      continue;
    }
    if (const NodeMeta* meta = node.meta(); meta != nullptr && meta->anchor()) {
      latest[*meta->anchor()] = &node;
      // An anchor that follows an alias key its name had no earlier definition for resolves that
      // key; erasing the name leaves only the first such anchor to decide.
      if (waiting.erase(*meta->anchor()) > 0 && is_key_text(node)) return true;
    }
    if (const Mapping* m = node.as_mapping()) {
      const bool ours = m == &mapping;
      // Pushing each pair's value before its key, from the last pair back, pops every key before
      // its value and the pairs in order.
      for (auto it = m->pairs.rbegin(); it != m->pairs.rend(); ++it) {
        pending.push_back({&it->second, false});
        pending.push_back({keys.hold(*it), ours});
      }
    } else if (const Sequence* s = node.as_sequence()) {
      for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) pending.push_back({&*it, false});
    }
  }
  return false;
}

bool alias_key_names_any(const Node& root, std::span<const std::string_view> anchors) {
  if (anchors.empty()) return false;
  WalkKeys keys;
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node& node = *pending.back();
    pending.pop_back();
    if (const Mapping* m = node.as_mapping()) {
      const bool alias_keys = m->pairs.has_alias_key();
      for (const auto& pair : m->pairs) {
        const PairKey key = key_of(pair);
        const Node& value = pair.second;
        // Alias keys are checked only in mappings that report having one.
        if (const Alias* alias = key->as_alias(); alias != nullptr && alias_keys) {
          for (const std::string_view name : anchors) {
            if (alias->name == name) return true;
          }
        }
        pending.push_back(keys.hold(pair));
        pending.push_back(&value);
      }
    } else if (const Sequence* s = node.as_sequence()) {
      for (const Node& item : s->items) pending.push_back(&item);
    }
  }
  return false;
}

}  // namespace vesk
