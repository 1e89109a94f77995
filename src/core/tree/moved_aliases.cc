/*
 * Keeps the aliases in a moved part of a tree naming the nodes they named before the move. note
 * walks the whole tree in order, tracking the latest anchor of each name. For each alias in the
 * part that names a node outside it, note keeps that node and a clone of it. After the caller
 * moves the part, settle walks again and turns each such alias whose target changed, or vanished,
 * into its clone. note must run before the move and settle after it, on the same alias objects,
 * since they are matched by address.
 */
#include "core/tree/moved_aliases.h"

#include <string>
#include <utility>
#include <vector>

#include "core/tree/walk_keys.h"

namespace vesk {
namespace {

// Calls `seen(alias, named)` for each alias inside `part` that is not in a
// key, with the node the latest definition of its name before it in the
// tree's order stands for (null for none). Definitions inside `part` count
// as `inside` (they move along with the aliases that name them).
template <class Seen>
void aliases_in_order(const Node& root, const Node& part, Seen seen) {
  // in_part marks nodes at or under `part`; key marks key nodes, whose aliases are never reported.
  struct Step {
    const Node* node;
    bool key;
    bool in_part;
  };
  struct Latest {
    const Node* node;
    bool in_part;
  };
  // Maps an anchor name to its latest definition so far; a later anchor overwrites it, as an alias
  // names the most recent one.
  std::unordered_map<std::string, Latest> latest;
  std::vector<Step> pending{{&root, false, &root == &part}};
  WalkKeys keys;
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    const Node& node = *step.node;
    if (const Alias* alias = node.as_alias()) {
      if (step.in_part && !step.key) {
        auto found = latest.find(alias->name);
        if (found == latest.end()) {
          seen(*alias, nullptr, false);
        } else {
          seen(*alias, found->second.node, found->second.in_part);
        }
      }
      continue;
    }
    if (const NodeMeta* meta = node.meta(); meta != nullptr && meta->anchor()) {
      latest[*meta->anchor()] = Latest{&node, step.in_part};
    }
    if (const Mapping* m = node.as_mapping()) {
      // Pushed back to front, each value before its key, so the stack pops the pairs in order and
      // each key before its value.
      for (auto it = m->pairs.end(); it != m->pairs.begin();) {
        --it;
        const Node* value = &it->second;
        pending.push_back({value, false, step.in_part || value == &part});
        pending.push_back({keys.hold(*it), true, step.in_part});
      }
    } else if (const Sequence* s = node.as_sequence()) {
      for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) {
        pending.push_back({&*it, false, step.in_part || &*it == &part});
      }
    }
  }
}

// Looks at values and items only, as aliases_in_order does: an alias in a key never counts.
bool holds_alias(const Node& node) {
  std::vector<const Node*> pending{&node};
  while (!pending.empty()) {
    const Node* next = pending.back();
    pending.pop_back();
    if (next->as_alias() != nullptr) return true;
    if (const Mapping* m = next->as_mapping()) {
      for (const auto& pair : m->pairs) pending.push_back(&pair.second);
    } else if (const Sequence* s = next->as_sequence()) {
      for (const Node& item : s->items) pending.push_back(&item);
    }
  }
  return false;
}

}  // namespace

MovedAliases MovedAliases::note(const Node& root, const Node& part) {
  MovedAliases out;
  // No alias in the part: nothing can change, so the walk of the whole tree is skipped.
  if (!holds_alias(part)) return out;
  aliases_in_order(root, part, [&](const Alias& alias, const Node* named, bool inside) {
    // Aliases naming nothing, or naming a node inside the part, need no note; for the rest the
    // clone is taken now, as the named node may change later.
    if (named == nullptr || inside) return;
    out.named_.emplace(&alias, Named{named, clone_node(*named)});
  });
  return out;
}

bool MovedAliases::settle(const Node& root, Node& part) {
  if (named_.empty()) return false;
  std::unordered_map<const Alias*, const Node*> now;
  aliases_in_order(root, part, [&](const Alias& alias, const Node* named, bool) {
    now.emplace(&alias, named);
  });
  // Replaced in a walk of the part itself: the aliases' holders are needed.
  bool changed = false;
  struct Step {
    Node* node;
    Sequence* holder;
  };
  std::vector<Step> pending{{&part, nullptr}};
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    Node& node = *step.node;
    if (const Alias* alias = node.as_alias()) {
      auto was = named_.find(alias);
      if (was == named_.end()) continue;
      auto is = now.find(alias);
      // A noted alias whose name now has no definition also gets the copy, since null differs from
      // the noted node.
      if (is != now.end() && is->second == was->second.node) continue;
      Node copy = std::move(was->second.copy);
      named_.erase(was);
      // The copy drops the definition's ranges and anchor, so it adds no new definition of the
      // name.
      clear_source_ranges(copy);
      if (NodeMeta* meta = copy.meta()) meta->anchor().reset();
      // Sequence items are tallied in their holder, so the alias is untallied before the swap and
      // the copy tallied after; a mapping value has no holder.
      if (step.holder != nullptr) untally_item(*step.holder, node);
      node = std::move(copy);
      if (step.holder != nullptr) tally_item(*step.holder, node);
      changed = true;
      continue;
    }
    if (Mapping* m = node.as_mapping()) {
      for (auto it = m->pairs.begin(); it != m->pairs.end(); ++it) {
        pending.push_back({&it.value(), nullptr});
      }
    } else if (Sequence* s = node.as_sequence()) {
      for (Node& item : s->items) pending.push_back({&item, s});
    }
  }
  return changed;
}

}  // namespace vesk
