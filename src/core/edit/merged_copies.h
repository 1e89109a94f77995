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

#include <unordered_map>
#include <utility>
#include <vector>

#include "core/tree/node.h"

namespace vesk {

class MergedCopies {
 public:
  // The copies of a tree that its "<<" entries still stand for (those the
  // writers leave out, merge_writing.h), before an edit.
  static MergedCopies note(const Node& root);

  bool empty() const { return copies_.empty(); }

  // After the edit: in every mapping noted, the copies still as noted give
  // way to the pairs its bases give now, merged as the loader merges them.
  void refresh(Node& root) const;

 private:
  std::unordered_map<const Mapping*, std::vector<std::pair<Node, Node>>> copies_;
};

}  // namespace vesk

#endif  // VESK_CORE_EDIT_MERGED_COPIES_H_
