#include "core/edit/merged_view_edit.h"

#include <cstddef>
#include <utility>

#include "core/edit/path_walk.h"
#include "core/load/copied_aliases.h"
#include "core/load/merge.h"
#include "core/tree/node_search.h"

namespace vesk {
namespace {

bool has_range(const Node& node) {
  const NodeMeta* meta = node.meta();
  return meta != nullptr && meta->source_range.has_value();
}

// Whether `node` itself is anchored or merges.
bool anchors_or_merges(const Node& node) {
  const NodeMeta* meta = node.meta();
  if (meta != nullptr && meta->anchor()) return true;
  const Mapping* m = node.as_mapping();
  return m != nullptr && m->meta.merge_record() != nullptr;
}

bool holds_anchor_or_merge(const Node& node) { return any_node(node, anchors_or_merges); }

bool holds_alias(const Node& node) {
  return any_node(node, [](const Node& n) { return n.kind() == NodeKind::Alias; });
}

// The mappings `m`'s "<<" entry merges, found through the index; none when
// one is not known for sure.
std::optional<std::vector<const Mapping*>> bases_of(Node& root, const Mapping& m,
                                                    std::span<const PathSegment> at,
                                                    const AnchorIndex& anchors) {
  const MergeRecord* record = m.meta.merge_record();
  if (record == nullptr || record->sources.empty()) return std::nullopt;
  std::vector<const Mapping*> bases;
  for (std::string_view name : record->names()) {
    const Node* node = anchors.named(root, name, record->offset, at);
    const Mapping* base = node != nullptr ? node->as_mapping() : nullptr;
    if (base == nullptr) return std::nullopt;
    bases.push_back(base);
  }
  return bases;
}

// The first base that has `key`, and its pair; null when none has it.
const MappingPairs::value_type* given_pair(const std::vector<const Mapping*>& bases,
                                        const Node& key) {
  for (const Mapping* base : bases) {
    auto it = base->pairs.find(key);
    if (it != base->pairs.end()) return &*it;
  }
  return nullptr;
}

// The number of copies that lead `m`'s pairs: those no text wrote.
size_t leading_copies(const Mapping& m) {
  size_t n = 0;
  for (auto it = m.pairs.begin(); it != m.pairs.end() && !has_range(*it.key()); ++it) ++n;
  return n;
}

// Whether `m`'s pairs are its bases' merged in as a load makes them: the
// copies lead, in the order their keys first come among the bases, each
// with the value the first base that has it gives, and every key a base
// gives is in `m`, as a copy or its own.
bool merged_as_loaded(const Mapping& m, const std::vector<const Mapping*>& bases) {
  const size_t copies = leading_copies(m);
  size_t next = 0;  // the copies met so far, in the bases' order
  for (size_t b = 0; b < bases.size(); ++b) {
    for (const auto& pair : bases[b]->pairs) {
      const PairKey key = key_of(pair);
      const Node& value = pair.second;
      if (has_merge_key_text(*key)) continue;
      bool earlier = false;
      for (size_t a = 0; a < b && !earlier; ++a) earlier = bases[a]->pairs.contains(*key);
      if (earlier) continue;
      auto it = m.pairs.find(*key);
      if (it == m.pairs.end()) return false;
      const auto position = static_cast<size_t>(it - m.pairs.begin());
      if (position >= copies) continue;  // its own, which overrides
      if (position != next || !node_eq(it->second, value)) return false;
      ++next;
    }
  }
  return next == copies;
}

}  // namespace

std::optional<MergedViewEdit> MergedViewEdit::plan(Node& root, std::span<const PathSegment> path,
                                                   EditReach reach, std::string_view new_key,
                                                   const std::function<const AnchorIndex&()>& anchors) {
  if (reach != EditReach::kDelete && reach != EditReach::kRename && reach != EditReach::kSet) {
    return std::nullopt;
  }
  if (path.empty()) return std::nullopt;
  const std::string* key = std::get_if<std::string>(&path.back());
  if (key == nullptr || *key == "<<" || (reach == EditReach::kRename && new_key == "<<")) {
    return std::nullopt;
  }
  const std::span<const PathSegment> at = path.first(path.size() - 1);
  const PathWalk walk = walk_path(root, at);
  if (walk.reached != at.size()) return std::nullopt;
  // The way there holds no base, and nothing that merges but the mapping.
  // Nor a flow collection: the removal of a flow entry beside the "<<"
  // entry reads the separators around it in the text, which a pending
  // removal of the entry next to it changed (a reload sets them anew).
  for (size_t i = 0; i < walk.nodes.size(); ++i) {
    if (i + 1 < walk.nodes.size() && anchors_or_merges(*walk.nodes[i])) return std::nullopt;
    const Mapping* mapping = walk.nodes[i]->as_mapping();
    const Sequence* sequence = walk.nodes[i]->as_sequence();
    if ((mapping != nullptr && mapping->flow_style()) ||
        (sequence != nullptr && sequence->flow_style)) {
      return std::nullopt;
    }
  }
  const Mapping* m = walk.node->as_mapping();
  if (m == nullptr || m->meta.merge_record() == nullptr || m->meta.anchor()) return std::nullopt;
  auto entry = find_entry_by_text(*m, *key);
  MergedViewEdit plan;
  if (reach == EditReach::kSet) {
    // A new key only: a set of one the mapping holds keeps its keys.
    if (entry != m->pairs.end()) return std::nullopt;
  } else {
    if (entry == m->pairs.end() || entry.key()->as_scalar() == nullptr ||
        !has_range(*entry.key()) || holds_anchor_or_merge(*entry.key()) ||
        holds_anchor_or_merge(entry->second)) {
      return std::nullopt;
    }
    if (reach == EditReach::kRename && find_entry_by_text(*m, new_key) != m->pairs.end()) {
      return std::nullopt;
    }
  }
  const std::optional<std::vector<const Mapping*>> bases = bases_of(root, *m, at, anchors());
  if (!bases || !merged_as_loaded(*m, *bases)) return std::nullopt;
  if (reach != EditReach::kSet) {
    if (const MappingPairs::value_type* hidden = given_pair(*bases, *entry.key())) {
      // Copied aliases are settled by a load; none here.
      if (holds_alias(*key_of(*hidden)) || holds_alias(hidden->second)) return std::nullopt;
      plan.hidden_key_ = clone_node(*entry.key());
    }
  }
  plan.mapping_path_.assign(at.begin(), at.end());
  return plan;
}

bool MergedViewEdit::finish(Node& root, const AnchorIndex& anchors) const {
  if (!hidden_key_) return true;
  auto nodes = collect_path_nodes(root, mapping_path_);
  if (!nodes) return false;
  Mapping* m = nodes.value().back()->as_mapping();
  if (m == nullptr) return false;
  const std::optional<std::vector<const Mapping*>> bases =
      bases_of(root, *m, mapping_path_, anchors);
  if (!bases || m->pairs.contains(*hidden_key_)) return false;
  const MappingPairs::value_type* hidden = given_pair(*bases, *hidden_key_);
  if (hidden == nullptr) return false;
  // Its place among the copies: after those whose keys come first among
  // the bases.
  const size_t copies = leading_copies(*m);
  size_t position = 0;
  for (size_t b = 0; b < bases->size(); ++b) {
    bool reached = false;
    const PairKey hidden_key = key_of(*hidden);
    for (const auto& pair : (*bases)[b]->pairs) {
      const PairKey key = key_of(pair);
      if (node_eq(*key, *hidden_key) || key_eq(*key, *hidden_key)) {
        reached = true;
        break;
      }
      bool earlier = false;
      for (size_t a = 0; a < b && !earlier; ++a) earlier = (*bases)[a]->pairs.contains(*key);
      if (earlier) continue;
      auto it = m->pairs.find(*key);
      if (it != m->pairs.end() && static_cast<size_t>(it - m->pairs.begin()) < copies) {
        ++position;
      }
    }
    if (reached) break;
  }
  CopiedAliases none;
  Node key = none.copy_of(*key_of(*hidden));
  Node value = none.copy_of(hidden->second);
  return m->pairs.insert_at(position, std::move(key), std::move(value));
}

}  // namespace vesk
