#include "core/edit/path_layout.h"

#include <vector>

#include "core/edit/path_walk.h"
#include "core/source/block_layout.h"

namespace vesk {

bool path_layout_fits(const Node& root, std::span<const PathSegment> path,
                      std::optional<int64_t> insert_at, const EditSource& src) {
  const PathWalk walk = walk_path(root, path, src.may_merge);
  std::vector<size_t> around;
  for (size_t k = 0; k < walk.nodes.size(); ++k) {
    around.clear();
    if (k < walk.positions.size()) {
      // A delete joins the neighbours; a set or rename takes the child's
      // own column.
      const size_t p = walk.positions[k];
      if (p > 0) around.push_back(p - 1);
      around.push_back(p);
      around.push_back(p + 1);
    } else if (insert_at) {
      // A new item goes in before the one at its position, after the one
      // before it.
      if (const Sequence* s = walk.nodes[k]->as_sequence()) {
        const auto size = static_cast<int64_t>(s->items.size());
        const int64_t at = *insert_at < 0 ? *insert_at + size : *insert_at;
        if (at > 0 && at <= size) around.push_back(static_cast<size_t>(at - 1));
        if (at >= 0 && at < size) around.push_back(static_cast<size_t>(at));
      }
    }
    if (!children_stand_in_column(*walk.nodes[k], around, src.text, *src.lines)) return false;
  }
  return true;
}

}  // namespace vesk
