#include "core/tree/orphaned_aliases.h"
#include "core/tree/walk_keys.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vesk {
namespace {

// The copy stands where the alias stood: the comment lines above the
// anchored node and the comment after it on its line stayed at the removed
// node's place (they went with its lines), and the alias's own ones are
// the ones its place shows.
void take_alias_comments(Node& copy, const Alias& alias) {
  NodeMeta* meta = copy.meta();
  if (meta == nullptr) return;
  std::optional<Comment> comment;
  if (alias.lead) {
    comment = *alias.lead;
    if (alias.comment) comment->trailing = *alias.comment;
  } else if (alias.comment) {
    comment = *alias.comment;
  }
  meta->comment() = std::move(comment);
}

// The copy's text is written where the alias stood: none of its nodes,
// keys included, stands where the anchored node's text was (those bytes
// go with the removed node), and later edits inside it find its lines by
// its place.
void clear_all_ranges(Node& copy) {
  clear_source_ranges(copy);
  std::vector<Node*> pending{&copy};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    if (Mapping* m = node->as_mapping()) {
      for (size_t i = 0; i < m->pairs.size(); ++i) {
        auto it = m->pairs.begin() + static_cast<std::ptrdiff_t>(i);
        if (const NodeMeta* meta = it.key()->meta(); meta != nullptr && meta->source_range) {
          Node key = clone_node(*it.key());
          key.meta()->source_range.reset();
          m->pairs.replace_key(i, std::move(key));
        }
        pending.push_back(&it.value());
      }
    } else if (Sequence* s = node->as_sequence()) {
      for (Node& item : s->items) pending.push_back(&item);
    }
  }
}

// Where a node is written in the text; an alias key has its place on the
// alias, as its node has no metadata.
OptionalSourceRange written_place(const Node& node) {
  if (const Alias* alias = node.as_alias()) return OptionalSourceRange(alias->key_range);
  const NodeMeta* meta = node.meta();
  return meta != nullptr ? meta->source_range : OptionalSourceRange();
}

// The anchored mappings of a tree, by anchor name.
using Bases = std::unordered_map<std::string, std::vector<const Mapping*>>;

// Whether `pair`, one of the merging mapping `m` whose key no text wrote,
// is a copy a base `m` merges still gives as it stands (found once per
// rescue, into `bases`): the load of the text gives it again from there.
bool given_by_base(const Node& root, const Mapping& m, const MappingPairs::value_type& pair,
                   std::optional<Bases>& bases) {
  if (!bases) {
    bases.emplace();
    WalkKeys keys;
    std::vector<const Node*> pending{&root};
    while (!pending.empty()) {
      const Node* node = pending.back();
      pending.pop_back();
      if (const Mapping* mapping = node->as_mapping()) {
        if (mapping->meta.anchor()) (*bases)[*mapping->meta.anchor()].push_back(mapping);
        for (const auto& each : mapping->pairs) {
          pending.push_back(keys.hold(each));
          pending.push_back(&each.second);
        }
      } else if (const Sequence* s = node->as_sequence()) {
        for (const Node& item : s->items) pending.push_back(&item);
      }
    }
  }
  const PairKey key = key_of(pair);
  for (std::string_view name : m.meta.merge_record()->names()) {
    auto found = bases->find(std::string(name));
    if (found == bases->end()) continue;
    for (const Mapping* base : found->second) {
      if (base == &m) continue;
      auto given = base->pairs.find(*key);
      if (given != base->pairs.end() && node_eq(given->second, pair.second)) return true;
    }
  }
  return false;
}

}  // namespace

bool rescue_orphaned_aliases(Node& root, const Node& removed, bool skip_top_anchor,
                             const Node* first_after, std::optional<uint64_t> removed_at,
                             std::vector<const Node*>* took) {
  // The anchors `removed` defined, each with its last definition (the one
  // later aliases name).
  std::unordered_map<std::string, const Node*> lost;
  {
    std::vector<const Node*> stack{&removed};
    WalkKeys keys;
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
          stack.push_back(keys.hold(*it));
        }
      } else if (const Sequence* s = node->as_sequence()) {
        for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) stack.push_back(&*it);
      }
    }
  }
  if (lost.empty()) return false;
  // The walk goes in text order and counts from the first node at or after
  // the removed node's place.
  if (!removed_at && removed.meta() != nullptr && removed.meta()->source_range) {
    removed_at = removed.meta()->source_range->start;
  }
  bool after = first_after == nullptr && !removed_at;
  bool changed = false;
  std::optional<Bases> bases;
  // The anchors defined before the removed node's place.
  std::unordered_set<std::string> named_before;
  // A key is replaced through its mapping (keys are not changed in place).
  struct Visit {
    Node* node;
    Mapping* owner = nullptr;
    size_t index = 0;
    Sequence* holder = nullptr;  // the sequence the node is an item of
  };
  std::vector<Visit> stack{{&root}};
  while (!stack.empty() && !lost.empty()) {
    const Visit visit = stack.back();
    Node* node = visit.node;
    stack.pop_back();
    if (!after) {
      const OptionalSourceRange place = written_place(*node);
      after = node == first_after || (removed_at && place && place->start >= *removed_at);
    }
    if (const Alias* alias = node->as_alias()) {
      auto found = lost.find(alias->name);
      // One before the place that no anchor of its name precedes (a copy a
      // merge key put ahead of its mapping's own entries) names the next
      // definition, which may be the removed one.
      const bool forward = !after && !named_before.contains(alias->name);
      if ((after || forward) && found != lost.end()) {
        Node copy = clone_node(*found->second);
        clear_all_ranges(copy);
        take_alias_comments(copy, *alias);
        if (visit.owner != nullptr) {
          // As a key it stands where the alias is written: the entry's
          // lines are found from there, as any written key's are.
          if (alias->key_range && copy.meta() != nullptr) {
            copy.meta()->source_range = *alias->key_range;
          }
          visit.owner->pairs.replace_key(visit.index, std::move(copy));
          if (took != nullptr) took->push_back(nullptr);
        } else {
          if (visit.holder != nullptr) untally_item(*visit.holder, *node);
          *node = std::move(copy);
          if (visit.holder != nullptr) tally_item(*visit.holder, *node);
          if (took != nullptr) took->push_back(node);
          // The copy stands after the place too: its own aliases of lost
          // anchors (defined earlier inside the removed node) are rescued
          // in turn, and its anchors name anew.
          stack.push_back(visit);
        }
        lost.erase(found);
        changed = true;
      }
      continue;
    }
    const NodeMeta* meta = node->meta();
    if (after && meta != nullptr && meta->anchor()) lost.erase(*meta->anchor());  // named anew
    if (!after && meta != nullptr && meta->anchor()) named_before.insert(*meta->anchor());
    if (visit.owner != nullptr) continue;  // what a key holds is not changed in place
    if (Mapping* m = node->as_mapping()) {
      const size_t n = m->pairs.size();
      // The pairs a "<<" entry brought in that a base still gives as they
      // stand are no text of their own (their inner keys still tell where
      // the base has them): the base's text gives them again, and the alias
      // that takes the anchor is one the text holds. Other pairs without a
      // written key (copies of a base that went or changed, entries an
      // edit made the mapping's own) stand as the mapping's own.
      const bool merges = m->meta.merge_record() != nullptr;
      for (size_t i = n; i-- > 0;) {
        auto it = m->pairs.begin() + static_cast<std::ptrdiff_t>(i);
        if (merges && !written_place(*it.key()) && given_by_base(root, *m, *it, bases)) continue;
        stack.push_back({&it.value()});
        stack.push_back({&m->pairs.key_for_writing(it), m, i});
      }
    } else if (Sequence* s = node->as_sequence()) {
      for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) {
        stack.push_back({&*it, nullptr, 0, s});
      }
    }
  }
  return changed;
}

}  // namespace vesk
