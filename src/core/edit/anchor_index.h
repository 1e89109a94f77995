// Where a document's anchored nodes stand, so that an edit can find the
// mappings a "<<" entry merges without walking the tree.
//
// Built once from the tree (one walk), then asked per edit. An entry is a
// path from the root (keys by text, positions) and the place in the text
// where the node starts; asking checks that the node found there still
// carries the name and the place, so that an index older than the tree
// answers "not known" rather than a wrong node. The index does not follow
// edits by itself: it holds for the text whose places the tree's source
// ranges name, and its owner builds it again for another text.
#ifndef VESK_CORE_EDIT_ANCHOR_INDEX_H_
#define VESK_CORE_EDIT_ANCHOR_INDEX_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/edit/source_regions.h"
#include "core/tree/node.h"

namespace vesk {

class AnchorIndex {
 public:
  // The anchored nodes of `root` as it stands.
  static AnchorIndex build(const Node& root);

  // The node an alias of `name` names when it stands at `place` in the
  // text inside the node at `within` (the path of the collection that holds
  // it): the anchored node of that name that starts last before `place`.
  // Null when that is not known for sure: a definition the index cannot
  // reach by a path (inside a key, or one no text wrote), one that no
  // longer stands where it was found, one that encloses `within` (or is
  // it), or none at all.
  const Node* named(Node& root, std::string_view name, uint64_t place,
                    std::span<const PathSegment> within) const;

 private:
  struct Definition {
    uint64_t start = 0;
    std::vector<PathSegment> path;
  };
  // Each name's definitions in the order of the text.
  std::unordered_map<std::string, std::vector<Definition>> definitions_;
  // Names defined somewhere a path does not reach.
  std::unordered_set<std::string> unreachable_;
};

}  // namespace vesk

#endif  // VESK_CORE_EDIT_ANCHOR_INDEX_H_
