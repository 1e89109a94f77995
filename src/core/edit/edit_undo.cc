#include "core/edit/edit_undo.h"

#include <string>
#include <string_view>
#include <utility>

#include "core/edit/edit_regions.h"
#include "core/edit/path_walk.h"
#include "core/tree/alias_keys.h"
#include "core/tree/node_properties.h"

namespace vesk {

EditUndo EditUndo::whole_tree(Node tree) { return EditUndo(std::move(tree)); }

EditUndo EditUndo::before_edit(const Node& root, EditReach reach,
                               std::span<const PathSegment> path,
                               std::optional<int64_t> insert_at, bool may_merge) {
  auto whole = [&root] { return whole_tree(clone_node(root)); };
  // Merges reload the tree or move entries; an empty document's first edit
  // reloads it; an edit of the root replaces everything.
  if (may_merge || (root.as_mapping() == nullptr && root.as_sequence() == nullptr)) {
    return whole();
  }
  Local local;
  if (reach == EditReach::kInsert) {
    PathWalk walk = walk_path(root, path, false);
    const Sequence* s = walk.reached == path.size() ? walk.node->as_sequence() : nullptr;
    if (s == nullptr) return whole();
    const auto size = static_cast<int64_t>(s->items.size());
    const int64_t at = !insert_at ? size : *insert_at < 0 ? *insert_at + size : *insert_at;
    if (at < 0 || at > size) return whole();
    local.kind = Local::Kind::kInsertedItem;
    local.container = std::move(walk.positions);
    local.position = static_cast<size_t>(at);
    local.flow_style = s->flow_style;
    return EditUndo(std::move(local));
  }
  if (path.empty()) return whole();
  PathWalk walk = walk_path(root, path.first(path.size() - 1), false);
  if (walk.reached < path.size() - 1) {
    // Only a creating set goes on past a missing key: the branch it makes
    // is one new entry of the mapping that lacks the key.
    if (reach != EditReach::kSetCreating || !walk.missing_key) return whole();
    const Mapping* m = walk.node->as_mapping();
    local.kind = Local::Kind::kAddedEntry;
    local.container = std::move(walk.positions);
    local.position = m->pairs.size();
    local.flow_style = m->flow_style();
    return EditUndo(std::move(local));
  }
  const Node& parent = *walk.node;
  if (parent.kind() == NodeKind::Alias) return whole();
  local.container = std::move(walk.positions);
  if (const int64_t* index = std::get_if<int64_t>(&path.back())) {
    const Sequence* s = parent.as_sequence();
    if (s == nullptr || reach == EditReach::kRename) return whole();
    const std::optional<size_t> at = item_position(*s, *index);
    if (!at || defines_anchor(s->items[*at])) return whole();
    local.kind = reach == EditReach::kDelete ? Local::Kind::kRemovedItem
                                             : Local::Kind::kReplacedItem;
    local.position = *at;
    local.value = clone_node(s->items[*at]);
    local.flow_style = s->flow_style;
    return EditUndo(std::move(local));
  }
  const Mapping* m = parent.as_mapping();
  if (m == nullptr) return whole();
  local.flow_style = m->flow_style();
  auto entry = find_entry_by_text(*m, std::get<std::string>(path.back()));
  if (entry == m->pairs.end()) {
    if (reach != EditReach::kSet && reach != EditReach::kSetCreating) return whole();
    local.kind = Local::Kind::kAddedEntry;
    local.position = m->pairs.size();
    return EditUndo(std::move(local));
  }
  if (entry_merged_in(*m, entry)) return whole();
  local.position = static_cast<size_t>(entry - m->pairs.begin());
  switch (reach) {
    case EditReach::kRename:
      // The new key carries the old one's anchor: nothing is orphaned. But
      // alias keys that name an anchored key may keep its old text
      // (pinned_alias_keys.h), elsewhere in the tree.
      // The handle is kept while the key's metadata is read: a short key is
      // made again inside it.
      if (const PairKey key = entry.key(); key->meta() != nullptr && key->meta()->anchor()) {
        const std::string_view names[] = {*key->meta()->anchor()};
        if (alias_key_names_any(root, names)) return whole();
      }
      local.kind = Local::Kind::kRenamedEntry;
      local.key = clone_node(*entry.key());
      return EditUndo(std::move(local));
    case EditReach::kDelete:
      if (defines_anchor(*entry.key()) || defines_anchor(entry->second)) return whole();
      local.kind = Local::Kind::kRemovedEntry;
      local.key = clone_node(*entry.key());
      local.value = clone_node(entry->second);
      return EditUndo(std::move(local));
    default:
      if (defines_anchor(entry->second)) return whole();
      local.kind = Local::Kind::kReplacedEntry;
      local.value = clone_node(entry->second);
      return EditUndo(std::move(local));
  }
}

void EditUndo::undo(Node& root) && {
  if (Node* tree = std::get_if<Node>(&change_)) {
    root = std::move(*tree);
    return;
  }
  Local& local = std::get<Local>(change_);
  // The tree is as the edit left it, so every place below is there; the
  // bounds are checked all the same, so that a record that did not foresee
  // its edit leaves a wrong tree rather than touching memory outside it.
  Node* node = &root;
  for (size_t position : local.container) {
    if (Mapping* m = node->as_mapping(); m != nullptr && position < m->pairs.size()) {
      node = &m->pairs.nth(position).value();
    } else if (Sequence* s = node->as_sequence(); s != nullptr && position < s->items.size()) {
      node = &s->items[position];
    } else {
      return;
    }
  }
  using Kind = Local::Kind;
  const size_t at = local.position;
  if (Mapping* m = node->as_mapping()) {
    m->set_flow_style(local.flow_style);
    const size_t size = m->pairs.size();
    if (local.kind == Kind::kReplacedEntry && at < size) {
      m->pairs.nth(at).value() = std::move(local.value);
    } else if (local.kind == Kind::kRenamedEntry && at < size) {
      m->pairs.replace_key(at, std::move(local.key));
    } else if (local.kind == Kind::kAddedEntry && at < size) {
      m->pairs.erase(m->pairs.nth(at));
    } else if (local.kind == Kind::kRemovedEntry && at <= size) {
      m->pairs.insert_at(at, std::move(local.key), std::move(local.value));
    }
    return;
  }
  Sequence* s = node->as_sequence();
  if (s == nullptr) return;
  s->flow_style = local.flow_style;
  const size_t size = s->items.size();
  if (local.kind == Kind::kReplacedItem && at < size) {
    untally_item(*s, s->items[at]);
    s->items[at] = std::move(local.value);
    tally_item(*s, s->items[at]);
  } else if (local.kind == Kind::kRemovedItem && at <= size) {
    insert_item_at(*s, at, std::move(local.value));
  } else if (local.kind == Kind::kInsertedItem && at < size) {
    erase_item_at(*s, at);
  }
}

}  // namespace vesk
