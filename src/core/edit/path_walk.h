// A walk along an edit's path as the edits take it, for the records made
// before an edit runs: what to take back should it be undone, and whether
// it can reach the pairs "<<" entries brought in.
#ifndef VESK_CORE_EDIT_PATH_WALK_H_
#define VESK_CORE_EDIT_PATH_WALK_H_

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/edit/source_regions.h"
#include "core/tree/node.h"

namespace vesk {

// Where a walk along a path stopped.
struct PathWalk {
  const Node* node = nullptr;        // the last node reached
  std::vector<const Node*> nodes;    // every node reached, the root first
  std::vector<size_t> positions;     // of each node after the root in its parent
  size_t reached = 0;                // segments walked
  bool missing_key = false;          // stopped at a key its mapping lacks
};

// Walks `path` from `root` as the edits do (keys by text, positions from
// either end), stopping at the first segment it cannot take, at an alias
// and at an entry a merge key brought in (an edit through it moves it
// within its mapping). Without `may_merge` (a text that writes no "<<")
// no entry came from a merge key, and none is looked for: that look reads
// every entry after the one on the path.
PathWalk walk_path(const Node& root, std::span<const PathSegment> path, bool may_merge = true);

// An entry a merge key brought in (no source range, written in its
// mapping after none of it).
bool entry_merged_in(const Mapping& m, MappingPairs::const_iterator entry);

// A sequence position as the edits read it (negative counts from the end);
// none when out of [0, size).
std::optional<size_t> item_position(const Sequence& s, int64_t position);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_PATH_WALK_H_
