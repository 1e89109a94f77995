// Where in a freshly loaded tree the merge pass has anything to read.
//
// The merge pass must meet every anchor, every alias and every "<<" entry
// of the tree in the document's order, and nothing else. In a text written
// for use these sit along a few paths (a root mapping, an anchored
// template, the jobs that merge it): the rest of the tree, most of its
// nodes, holds none of them. The tree builder sees each anchor, alias and
// "<<" scalar as its event goes by, so it notes, at no cost worth counting,
// which collections hold one at any depth; the pass then enters only
// those, and visits the others without entering them.
//
// A collection is known by the address of its body (the Mapping or Sequence
// a node holds behind a pointer, which moving the node leaves in place).
// The notes may name more collections than hold anything (a body freed
// while loading and its address reused): the pass then enters one more
// collection, which costs time and changes nothing. They never name fewer:
// a builder that cannot vouch for its notes gives none (walks_all), and the
// pass enters everything.
#ifndef VESK_CORE_LOAD_MERGE_WALK_HINT_H_
#define VESK_CORE_LOAD_MERGE_WALK_HINT_H_

#include <vector>

namespace vesk {

class MergeWalkHint {
 public:
  // A hint that enters every collection.
  static MergeWalkHint walks_all() { return MergeWalkHint(); }

  // A hint that enters the collections whose bodies are `bodies` (in any
  // order; consumed).
  static MergeWalkHint entering(std::vector<const void*> bodies);

  // Whether the pass must enter the collection whose body is `body`.
  bool enters(const void* body) const;

 private:
  MergeWalkHint() = default;
  bool all_ = true;
  std::vector<const void*> bodies_;
};

}  // namespace vesk

#endif  // VESK_CORE_LOAD_MERGE_WALK_HINT_H_
