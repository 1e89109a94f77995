#include "core/edit/merged_copies.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/edit/path_walk.h"
#include "core/emit/merge_writing.h"
#include "core/load/copied_aliases.h"
#include "core/load/merge.h"
#include "core/tree/document_order.h"
#include "core/tree/node_search.h"
#include "core/tree/walk_keys.h"

namespace vesk {
namespace {

bool has_range(const Node& node) {
  const NodeMeta* meta = node.meta();
  return meta != nullptr && meta->source_range.has_value();
}

// Takes the noted copies still in `m` out and merges `bases` in again.
void merge_again(Mapping& m, const std::vector<std::pair<Node, Node>>& noted,
                 const std::vector<const Mapping*>& bases, CopiedAliases& copied_aliases) {
  // A copy the edit deleted stays deleted: the text written from the tree
  // then holds the mapping's pairs without the entry.
  MappingPairs gone;
  for (const auto& [key, value] : noted) {
    auto it = m.pairs.find(key);
    if (it == m.pairs.end()) {
      gone.emplace(clone_node(key), Node());
    } else if (!has_range(*it.key()) && node_eq(it->second, value)) {
      m.pairs.erase(it);
    }
  }
  MappingPairs merged;
  for (const Mapping* base : bases) {
    for (const auto& pair : base->pairs) {
      const PairKey key = key_of(pair);
      const Node& value = pair.second;
      if (has_merge_key_text(*key) || m.pairs.contains(*key) || merged.contains(*key) ||
          gone.contains(*key)) {
        continue;
      }
      merged.emplace(copied_aliases.copy_of(*key), copied_aliases.copy_of(value));
    }
  }
  merged.reserve(merged.size() + m.pairs.size());
  for (auto it = m.pairs.begin(); it != m.pairs.end(); ++it) {
    // `m.pairs` is replaced right after; its keys may be moved from.
    merged.emplace(m.pairs.take_key(it), std::move(it.value()));
  }
  m.pairs = std::move(merged);
}

// A key the mapping's text wrote (it has a range), other than "<<".
bool written_own_key(const Node& key) {
  if (!has_range(key)) return false;
  const Scalar* scalar = key.as_scalar();
  return scalar == nullptr || scalar->value.view() != "<<";
}

// Whether `node` itself is anchored or merges.
bool anchors_or_merges(const Node& node) {
  const NodeMeta* meta = node.meta();
  if (meta != nullptr && meta->anchor()) return true;
  const Mapping* m = node.as_mapping();
  return m != nullptr && m->meta.merge_record() != nullptr;
}

}  // namespace

bool MergedCopies::may_change(const Node& root, std::span<const PathSegment> path,
                              bool replaces, bool keeps_key) {
  // Replacing the root replaces every base and merging mapping there is.
  if (path.empty()) return replaces && any_node(root, anchors_or_merges);
  const PathWalk walk = walk_path(root, path);
  for (size_t i = 0; i < walk.nodes.size(); ++i) {
    const Node& node = *walk.nodes[i];
    if (!anchors_or_merges(node)) continue;
    // A merging mapping left by a key its text wrote, which the edit
    // keeps: its own keys, and so what its merges show, stay.
    const Mapping* m = node.as_mapping();
    const bool left_by_kept_key =
        m != nullptr && i + 1 < walk.nodes.size() &&
        (i + 2 < walk.nodes.size() || (keeps_key && walk.reached == path.size())) &&
        !node.meta()->anchor() && written_own_key(*m->pairs.nth(walk.positions[i]).key());
    if (!left_by_kept_key) return true;
  }
  // Past a key the edit adds there is nothing it replaces. A walk that
  // stops short elsewhere (an alias, an entry a merge brought in) is
  // not followed further here.
  if (walk.reached < path.size()) return !walk.missing_key;
  if (!replaces) return false;
  if (any_node(*walk.node, anchors_or_merges)) return true;
  const Mapping* parent = walk.nodes[walk.nodes.size() - 2]->as_mapping();
  if (parent == nullptr) return false;
  const auto at = static_cast<std::ptrdiff_t>(walk.positions.back());
  const PairKey key = (parent->pairs.begin() + at).key();
  return any_node(*key, anchors_or_merges);
}

MergedCopies MergedCopies::note(const Node& root) {
  MergedCopies out;
  if (!holds_merge_record(root)) return out;
  const MergeWriting writing = MergeWriting::plan(root, nullptr);
  writing.for_each([&](const Mapping& m, const MergeWrite& write) {
    std::vector<std::pair<Node, Node>>& copies = out.copies_[&m];
    size_t i = 0;
    for (const auto& pair : m.pairs) {
      const PairKey key = key_of(pair);
      const Node& value = pair.second;
      if (write.skip[i++]) copies.emplace_back(clone_node(*key), clone_node(value));
    }
  });
  return out;
}

namespace {

// Names again the anchored nodes inside `m`, whose pairs merging again may
// have moved (an anchor there that a later merge names must not point at
// the old pairs). In text order, the later definition last; the copies
// define nothing.
void name_anchors_within(const Mapping& m,
                         std::unordered_map<std::string, const Node*>& named) {
  std::vector<const Node*> pending;
  WalkKeys keys;
  auto push_pairs = [&](const Mapping& mapping) {
    const bool merges = mapping.meta.merge_record() != nullptr;
    for (auto it = mapping.pairs.end(); it != mapping.pairs.begin();) {
      --it;
      if (merges && !has_range(*it.key())) continue;
      pending.push_back(&it->second);
      pending.push_back(keys.hold(*it));
    }
  };
  push_pairs(m);
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (const NodeMeta* meta = node->meta(); meta != nullptr && meta->anchor()) {
      named[*meta->anchor()] = node;
    }
    if (const Mapping* inner = node->as_mapping()) {
      push_pairs(*inner);
    } else if (const Sequence* s = node->as_sequence()) {
      for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) pending.push_back(&*it);
    }
  }
}

}  // namespace

void MergedCopies::refresh(Node& root) const {
  if (copies_.empty()) return;
  CopiedAliases copied_aliases = CopiedAliases::note(root);
  std::unordered_map<std::string, const Node*> named;
  std::unordered_set<const Node*> open;
  std::unordered_map<const Mapping*, std::vector<const Mapping*>> bases;
  walk_in_document_order(
      root,
      [&](const Node& node, std::vector<DocumentOrderFrame>&) {
        const NodeMeta* meta = node.meta();
        if (meta != nullptr && meta->anchor()) named[*meta->anchor()] = &node;
        if (node.as_mapping() != nullptr || node.as_sequence() != nullptr) open.insert(&node);
        return true;
      },
      [&](DocumentOrderFrame& f) {
        const Mapping* m = f.node->as_mapping();
        const MergeRecord* record = m->meta.merge_record();
        if (record == nullptr || !copies_.contains(m)) return;
        if (f.index == 0 && !f.pending) {
          f.pending = true;
          // The entry's place: the first key the text wrote after it.
          f.at = 0;
          for (const auto& pair : m->pairs) {
            const NodeMeta* meta = key_of(pair)->meta();
            if (meta != nullptr && meta->source_range &&
                meta->source_range->start > record->offset) {
              break;
            }
            ++f.at;
          }
        }
        if (f.index != f.at || bases.contains(m)) return;
        if (auto found = merge_bases(*record, named, open)) bases.emplace(m, std::move(*found));
      },
      [&](const Node& node) {
        open.erase(&node);
        const Mapping* m = node.as_mapping();
        if (m == nullptr) return;
        auto found = bases.find(m);
        if (found == bases.end()) return;
        // Its bases come before it and are up to date by now.
        merge_again(const_cast<Mapping&>(*m), copies_.at(m), found->second, copied_aliases);
        name_anchors_within(*m, named);
      },
      // The copies are no part of the text: their anchors name nothing.
      [](const DocumentOrderFrame& f) {
        const Mapping* m = f.node->as_mapping();
        return m->meta.merge_record() != nullptr && !has_range(*key_of(*f.pair));
      });
  // As a load settles them, bounded as a load of a text of this size.
  uint64_t budget = merge_copy_budget(count_nodes(root) * 16);
  copied_aliases.settle(root, Node(), budget);
}

}  // namespace vesk
