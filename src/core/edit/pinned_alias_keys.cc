#include "core/edit/pinned_alias_keys.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "core/edit/moved_anchors.h"
#include "core/scalars/scalar_resolution.h"
#include "core/tree/walk_keys.h"

namespace vesk {
namespace {

// A key that stands where the alias stood: the named scalar's text, style
// and tag, with nothing that belongs to the anchored node's own place. It
// takes the alias's place as its range, as a node the loader moves to an
// alias key's place does: a key without one reads as a copy a merge key
// brought in.
Node plain_copy(const Node& anchored, const Alias& alias) {
  Node copy = clone_node(anchored);
  NodeMeta& meta = *copy.meta();
  meta.anchor().reset();
  meta.source_range = alias.key_range;
  meta.comment().reset();
  return copy;
}

// Whether `mapping` holds a key with the text `text` other than the pair
// at `position`.
bool holds_other_key(Mapping& mapping, size_t position, std::string_view text) {
  auto found = find_entry_by_text(mapping, text);
  return found != mapping.pairs.end() && static_cast<size_t>(found - mapping.pairs.begin()) != position;
}

}  // namespace

PinnedAliasKeys PinnedAliasKeys::pin(Node& root, const Node& anchored,
                                     std::optional<std::string_view> next) {
  PinnedAliasKeys out;
  const NodeMeta* meta = anchored.meta();
  if (anchored.as_scalar() == nullptr || meta == nullptr || !meta->anchor()) return out;
  const std::string& name = *meta->anchor();
  // The alias keys of that name which name `anchored`: an alias names the
  // latest definition of its name before it in the tree's order, or, with
  // none before it (a copy a merge key hoisted), the next one.
  struct Place {
    Mapping* mapping;
    const Node* holder;
    size_t position;
  };
  std::vector<Place> naming;
  std::vector<Place> waiting;
  const Node* latest = nullptr;
  struct Step {
    Node* node;
    bool key;
  };
  std::vector<Step> pending{{&root, false}};
  WalkKeys keys;
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    Node& node = *step.node;
    if (node.as_alias() != nullptr) continue;
    if (const NodeMeta* m = node.meta(); m != nullptr && m->anchor() && *m->anchor() == name) {
      if (latest == nullptr && &node == &anchored) naming.insert(naming.end(), waiting.begin(), waiting.end());
      waiting.clear();
      latest = &node;
    }
    if (Mapping* m = node.as_mapping()) {
      if (m->pairs.has_alias_key()) {
        size_t position = 0;
        for (auto it = m->pairs.begin(); it != m->pairs.end(); ++it, ++position) {
          const Alias* alias = key_of(*it)->as_alias();
          if (alias == nullptr || alias->name != name) continue;
          if (latest == &anchored) {
            naming.push_back(Place{m, &node, position});
          } else if (latest == nullptr) {
            waiting.push_back(Place{m, &node, position});
          }
        }
      }
      for (auto it = m->pairs.end(); it != m->pairs.begin();) {
        --it;
        pending.push_back({&it.value(), false});
        // Keys are read for their anchors alone; none is changed here.
        pending.push_back({const_cast<Node*>(keys.hold(*it)), true});
      }
    } else if (Sequence* s = node.as_sequence()) {
      for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) pending.push_back({&*it, false});
    }
  }
  for (const Place& place : naming) {
    if (next && !holds_other_key(*place.mapping, place.position, *next)) continue;
    auto it = place.mapping->pairs.nth(place.position);
    Node alias = clone_node(*it.key());
    Node key = plain_copy(anchored, *alias.as_alias());
    if (!place.mapping->pairs.replace_key(place.position, std::move(key))) continue;
    out.pinned_.push_back(Pin{place.mapping, place.holder, place.position, std::move(alias)});
  }
  return out;
}

PinnedAliasKeys PinnedAliasKeys::before_set(Node& root, std::span<const PathSegment> path,
                                            const Node& value) {
  auto walked = collect_path_nodes(root, path);
  if (!walked) return {};
  const Node& target = *walked.value().back();
  if (target.as_scalar() == nullptr || !target.meta()->anchor()) return {};
  // A key is text: a scalar that some reader would read as something else
  // written plain ("7", "true", "~", "<<") would be another key there, as
  // the alias cannot be quoted.
  const Scalar* next = value.as_scalar();
  if (next == nullptr || plain_scalar_needs_quotes(next->value.view())) {
    return pin(root, target, std::nullopt);
  }
  return pin(root, target, next->value.view());
}

PinnedAliasKeys PinnedAliasKeys::before_rename(Node& root, std::span<const PathSegment> path,
                                               std::string_view new_key) {
  if (path.empty()) return {};
  const std::string* old_text = std::get_if<std::string>(&path.back());
  if (old_text == nullptr) return {};
  auto walked = collect_path_nodes(root, path.first(path.size() - 1));
  if (!walked) return {};
  Mapping* m = walked.value().back()->as_mapping();
  if (m == nullptr) return {};
  auto it = find_entry_by_text(*m, *old_text);
  if (it == m->pairs.end()) return {};
  const Node* key = m->pairs.key_node(it);
  if (key == nullptr) return {};  // a short key holds no anchor
  return pin(root, *key, new_key);
}

void PinnedAliasKeys::finish(Node& root, EditOutcome& out) && {
  if (pinned_.empty()) return;
  if (!out.ok()) {
    for (Pin& pin : pinned_) pin.mapping->pairs.replace_key(pin.position, std::move(pin.alias));
    return;
  }
  std::vector<const Node*> holders;
  for (const Pin& pin : pinned_) holders.push_back(pin.holder);
  std::optional<std::vector<std::vector<PathSegment>>> places;
  if (out.moved_anchors.empty() && !out.merged_anchor && !out.fallback) {
    places = moved_anchor_places(root, holders);
  }
  out.confined = false;
  if (places && !places->empty()) {
    out.moved_anchors = std::move(*places);
    return;
  }
  out.moved_anchors.clear();
  out.merged_anchor.reset();
  out.fallback.reset();
  out.splice = SpliceEdit{SpliceEdit::Delete{}, false};
}

}  // namespace vesk
