/*
 * Follows a path of key texts and sequence positions from the root, stopping quietly at the first
 * segment it cannot take instead of failing. Numeric segments go through item_position and keys
 * are checked with entry_merged_in; nodes always holds one more entry than positions, because the
 * root has no place in a parent.
 */
#include "core/edit/path_walk.h"

#include <string>

#include "core/edit/edit_regions.h"
#include "core/edit/unranged_entries.h"

namespace vesk {

bool entry_merged_in(const Mapping& m, MappingPairs::const_iterator entry) {
  // Both conditions are needed: no source range and an inherited placement in its mapping.
  return range_of(*entry.key()) == nullptr && is_inherited_entry(m, entry);
}

std::optional<size_t> item_position(const Sequence& s, int64_t position) {
  const auto size = static_cast<int64_t>(s.items.size());
  // With 3 items, -1 gives 2, while -4 gives -1 and returns none.
  const int64_t index = position < 0 ? position + size : position;
  if (index < 0 || index >= size) return std::nullopt;
  return static_cast<size_t>(index);
}

PathWalk walk_path(const Node& root, std::span<const PathSegment> path, bool may_merge) {
  PathWalk walk;
  walk.node = &root;
  walk.nodes.push_back(&root);
  for (const PathSegment& segment : path) {
    const Node& current = *walk.node;
    if (current.kind() == NodeKind::Alias) return walk;
    if (const std::string* key = std::get_if<std::string>(&segment)) {
      const Mapping* m = current.as_mapping();
      if (m == nullptr) return walk;
      auto entry = find_entry_by_text(*m, *key);
      if (entry == m->pairs.end()) {
        // Only this stop sets missing_key, so callers can tell it apart from a wrong kind or an
        // out-of-range position.
        walk.missing_key = true;
        return walk;
      }
      // Stops before recording the entry, so positions never includes a merged-in one.
      if (may_merge && entry_merged_in(*m, entry)) return walk;
      walk.positions.push_back(static_cast<size_t>(entry - m->pairs.begin()));
      walk.node = &entry->second;
    } else {
      const Sequence* s = current.as_sequence();
      if (s == nullptr) return walk;
      const std::optional<size_t> at = item_position(*s, std::get<int64_t>(segment));
      if (!at) return walk;
      walk.positions.push_back(*at);
      walk.node = &s->items[*at];
    }
    walk.nodes.push_back(walk.node);
    ++walk.reached;
  }
  return walk;
}

}  // namespace vesk
