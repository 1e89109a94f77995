/*
 * Sorts the noted body addresses once when the hint is made, so each lookup is a binary search;
 * walks_all skips the search.
 */
#include "core/load/merge_walk_hint.h"

#include <algorithm>
#include <utility>

namespace vesk {

MergeWalkHint MergeWalkHint::entering(std::vector<const void*> bodies) {
  MergeWalkHint hint;
  hint.all_ = false;
  hint.bodies_ = std::move(bodies);
  std::sort(hint.bodies_.begin(), hint.bodies_.end());
  return hint;
}

bool MergeWalkHint::enters(const void* body) const {
  return all_ || std::binary_search(bodies_.begin(), bodies_.end(), body);
}

}  // namespace vesk
