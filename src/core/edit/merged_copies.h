// The pairs "<<" entries brought in, following an edit of their base in the
// tree alone.
//
// After an edit of an anchored mapping that "<<" entries merge, the text's
// entries take the change in, and a document that splices its edits
// reloads its tree from the text, so the copies follow (document_edit.h,
// reload_tree). A document whose edits are written anew has no text to
// reload: its tree's copies are brought up to date here instead, as a load
// of the text written from it would make them, so that whether copies
// follow does not hang on how the text is laid out. A copy an edit
// changed, renamed or deleted in the merging mapping is the mapping's own
// and stays as it is.
#ifndef VESK_CORE_EDIT_MERGED_COPIES_H_
#define VESK_CORE_EDIT_MERGED_COPIES_H_

#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/edit/source_regions.h"
#include "core/tree/node.h"

namespace vesk {

class MergedCopies {
 public:
  // The copies of a tree that its "<<" entries still stand for (those the
  // writers leave out, merge_writing.h), before an edit.
  static MergedCopies note(const Node& root);

  // Whether an edit at `path` can change what the copies must be: a node
  // on its way is anchored (a base, or one that holds a base) or merges,
  // the way goes through an alias or a pair a merge brought in, or, when
  // the edit replaces what the path names (`replaces`: a set, delete or
  // rename; an insert only adds beside it), that node or its key holds an
  // anchored or merging node. Only such edits need the whole-tree note:
  // the others leave every base and every merging mapping as they were.
  // A merging mapping (not itself a base) that the way leaves by a key its
  // text wrote does not count when the edit keeps that key: one below it,
  // or, with `keeps_key` (a set of the path's value, items added to it),
  // one of that key's value.
  static bool may_change(const Node& root, std::span<const PathSegment> path, bool replaces,
                         bool keeps_key = false);

  bool empty() const { return copies_.empty(); }

  // After the edit: in every mapping noted, the copies still as noted give
  // way to the pairs its bases give now, merged as the loader merges them.
  void refresh(Node& root) const;

 private:
  std::unordered_map<const Mapping*, std::vector<std::pair<Node, Node>>> copies_;
};

}  // namespace vesk

#endif  // VESK_CORE_EDIT_MERGED_COPIES_H_
