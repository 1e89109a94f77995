// An edit of a merging mapping's own keys that the mapping's merged view
// alone follows, without the tree reloaded from the edited text.
//
// A mapping whose "<<" entry merges bases holds copies of the bases' pairs
// ahead of its own (load/merge.h). When an edit takes out one of its own
// keys (a delete or a rename), the pair of the first base that has that
// key shows again; a new key of its own hides nothing the copies hold.
// When the edit removes no anchored or merging node, the mapping is no
// base itself and its copies are exactly what its bases give, that is all
// a load of the edited text changes in the tree. Planned before the edit,
// finished after it; an edit it cannot plan goes the long way (a reload).
#ifndef VESK_CORE_EDIT_MERGED_VIEW_EDIT_H_
#define VESK_CORE_EDIT_MERGED_VIEW_EDIT_H_

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/edit/anchor_index.h"
#include "core/edit/edit_undo.h"
#include "core/edit/source_regions.h"
#include "core/tree/node.h"

namespace vesk {

class MergedViewEdit {
 public:
  // The plan for the edit of kind `reach` at `path` (`new_key`: the key a
  // rename gives), taken just before it runs, with the anchors of the
  // tree (asked for only once the edit is one that may be planned); none unless the edit deletes or renames an own key the mapping's
  // text wrote, or sets a key the mapping lacks, and leaves every merge but
  // that mapping's own view as it is.
  static std::optional<MergedViewEdit> plan(Node& root, std::span<const PathSegment> path,
                                            EditReach reach, std::string_view new_key,
                                            const std::function<const AnchorIndex&()>& anchors);

  // The path of the merging mapping the edit changes (the whole of what
  // the edit and finish() change).
  std::span<const PathSegment> mapping_path() const { return mapping_path_; }

  // After the edit succeeded: the base's pair the removed key hid goes in
  // among the copies, where a load puts it. False (the tree unchanged) when
  // the mapping or its bases are not found as planned.
  bool finish(Node& root, const AnchorIndex& anchors) const;

 private:
  std::vector<PathSegment> mapping_path_;
  // The key a delete or rename takes out, when a base has it.
  std::optional<Node> hidden_key_;
};

}  // namespace vesk

#endif  // VESK_CORE_EDIT_MERGED_VIEW_EDIT_H_
