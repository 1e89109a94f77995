// Set and delete: the edits of a document tree that are also written into
// its source text.
//
// Each operation changes the tree and describes the same change as one
// SpliceEdit of the source text, in whole lines, so that the lines around
// it -- comments, blank lines, quoting, spacing -- stay byte for byte. The
// edit's `spliceable` flag is false where the text cannot follow in place
// (a path through a flow collection or an alias, a deletion that would leave
// a dash without its node, an emptied document, ...); the caller then gives
// up splicing and writes the whole tree anew at the next flush.
//
// Where the new text goes and what it holds: edit_regions.h; entries
// without source ranges (added by edits, brought in by merge keys):
// unranged_entries.h; anchors a removal would orphan: orphaned_aliases.h. A
// failed edit leaves the tree as it was.
#ifndef VESK_CORE_EDIT_DOCUMENT_EDIT_H_
#define VESK_CORE_EDIT_DOCUMENT_EDIT_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/edit/edit_regions.h"
#include "core/edit/flow_region.h"
#include "core/edit/flow_splice.h"
#include "core/edit/merged_anchor_move.h"
#include "core/edit/path_layout.h"
#include "core/edit/source_regions.h"
#include "core/edit/unranged_entries.h"
#include "core/errors/errors.h"
#include "core/schema/schema.h"
#include "core/source/source_splice.h"
#include "core/tree/node.h"

namespace vesk {

// Why an edit failed (its display text is the detail code: "missing-path:b",
// "create-needs-mapping", ...), or the text change of a successful one.
struct EditOutcome {
  std::optional<EditError> failure;
  SpliceEdit splice{SpliceEdit::Delete{}, false};
  // The tree is reloaded from the text once the splice is applied (or, when
  // the splice was refused, written anew from the tree). Set when the edit
  // changed an anchored mapping whose pairs merge keys copied elsewhere in
  // the tree (the copies do not follow the change, while the text's merges
  // do), and when it gave a document without content its first nodes.
  bool reload_tree = false;
  // What the change lies inside: the path of the collection it changed
  // (see enclosing_rewrite.h). `confined` is false when the edit also
  // changed the tree elsewhere (an anchor moved to an alias's place), so
  // that rewriting the container alone would not show the whole change.
  std::vector<PathSegment> container;
  bool confined = true;
  // Where the edit moved anchors it removed (moved_anchors.h): the paths of
  // the aliases that took them, each written again after `splice`, which
  // then holds the edit's own change alone. Empty when it moved none, or
  // when `splice` is refused for it (the whole document is written anew).
  std::vector<std::vector<PathSegment>> moved_anchors;
  // An anchored mapping the edit removed that "<<" entries still name,
  // to move into the first of them beside `splice` (merged_anchor_move.h).
  std::optional<MergedAnchorMove> merged_anchor;
  // When `splice` changes bytes inside a flow collection alone
  // (flow_splice.h): that collection, to write again in place
  // (rewrite_flow) should the pieces refuse the finer change.
  std::optional<FlowTarget> fallback;

  bool ok() const { return !failure.has_value(); }

  // A failed edit.
  static EditOutcome failed(EditError error);
  // A successful edit with `splice` as its text change, or, without one, a
  // change that cannot be spliced.
  static EditOutcome spliced(std::optional<SpliceEdit> splice);
};

// An edit inside an entry a merge key brought in (one the first `limit`
// segments of `path` cross): the entry becomes the mapping's own, after its
// own keys as a load of the text places it, `edit` changes the tree alone,
// and the entry's text goes in after the mapping's own lines. On failure
// the entry goes back where it stood. None when the path crosses no such
// entry (or it cannot be written there).
template <class Edit>
std::optional<EditOutcome> edit_in_adopted_entry(Node& root, std::span<const PathSegment> path,
                                                 size_t limit, const EditSource* src,
                                                 Edit&& edit) {
  const std::optional<AdoptedEntry> adopted = adopt_inherited_entry(root, path, limit, src);
  if (!adopted) return std::nullopt;
  EditOutcome out = edit();
  if (!out.ok()) {
    unadopt(root, path, *adopted);
    return out;
  }
  return EditOutcome::spliced(insert_adopted_entry(root, path, *adopted));
}

// Whether the node at `path` (or the deepest node of it that exists) lies
// inside, or is, an anchored node an alias key names: that key is the node,
// shown with the styles its text gives it, so the tree is reloaded from
// the spliced text for the key to read as the text does.
bool inside_alias_key(Node& root, std::span<const PathSegment> path);

// Runs `edit` (a change at `path` of what `container`, a prefix of it or
// the path itself, reaches), given the text to splice into or null (also
// when the collections on the path do not stand in their columns,
// path_layout.h: the outcome is then not confined). When
// the container lies inside a flow collection, the edit runs on the tree
// alone and its text is the change of the bytes `request` plans
// (flow_splice.h), with that flow collection written again in place as
// the fallback, or that rewrite alone (flow_region.h). When it succeeds
// and changed an anchored mapping whose pairs merge keys copied (judged
// before the change), its outcome asks for the tree to be reloaded from
// the spliced text.
template <typename Edit>
EditOutcome edit_following_merge_copies(Node& root, std::span<const PathSegment> path,
                                        std::span<const PathSegment> container,
                                        const EditSource* source, Edit&& edit,
                                        const FlowEditRequest& request = {}) {
  if (source != nullptr &&
      !path_layout_fits(root, path,
                        request.kind == FlowEditRequest::Kind::kInsert ? request.index
                                                                       : std::nullopt,
                        *source)) {
    // The text does not show where the edit's lines go: the tree alone
    // changes, and no part of the text short of the whole shows it.
    EditOutcome out = std::forward<Edit>(edit)(nullptr);
    out.confined = false;
    out.moved_anchors.clear();
    out.merged_anchor.reset();
    out.container.assign(container.begin(), container.end());
    return out;
  }
  // A set or an insert under a key the text wrote keeps the mapping's own
  // keys, and so what its merges show.
  const bool keeps_key = request.kind == FlowEditRequest::Kind::kSet ||
                         request.kind == FlowEditRequest::Kind::kInsert;
  const bool merge_source =
      source != nullptr && source->may_merge && !path.empty() &&
      (changes_merge_source(root, path) ||
       (!(keeps_key && keeps_merged_view(root, path)) &&
        in_merging_mapping(root, path, source->text, source->merge_spots)));
  const std::optional<FlowTarget> flow =
      source != nullptr ? enclosing_flow(root, container, source->may_merge) : std::nullopt;
  std::optional<FlowEditPlan> plan;
  if (flow && request.kind != FlowEditRequest::Kind::kNone) {
    plan = plan_flow_edit(root, path, request, *source);
  }
  EditOutcome out = std::forward<Edit>(edit)(flow ? nullptr : source);
  // The edit changed the tree outside the flow collection too (an anchor it
  // removed went to an alias elsewhere): the collection's text holds that
  // only with the aliases' places written again after it, and only where no
  // merge key may name the anchor (the edit ran without the text, which
  // tells).
  const bool moved_anchors_only =
      !out.moved_anchors.empty() && source != nullptr && !source->may_merge;
  if (flow && out.ok() && !out.confined && !moved_anchors_only) {
    out.moved_anchors.clear();
    out.merged_anchor.reset();
    out.splice = SpliceEdit{SpliceEdit::Delete{}, false};
  } else if (flow && out.ok()) {
    std::optional<SpliceEdit> own =
        plan && (out.confined || moved_anchors_only) ? finish_flow_edit(root, *plan)
                                                     : std::nullopt;
    if (own) {
      out.splice = std::move(*own);
      out.fallback = flow;
    } else {
      std::optional<SpliceEdit> rewrite = rewrite_flow(*flow, source->text);
      out.splice = rewrite ? std::move(*rewrite) : SpliceEdit{SpliceEdit::Delete{}, false};
    }
  }
  out.reload_tree = out.ok() && (out.reload_tree || merge_source ||
                                 (source != nullptr && inside_alias_key(root, path)));
  out.container.assign(container.begin(), container.end());
  return out;
}

// Sets the node at `path` to `value`: replaces a mapping value or a sequence
// item (carrying the old node's comment, anchor, tag and style), adds a new
// key as its mapping's last entry, creates missing mappings on the way when
// `create_missing`, or replaces the root for the empty path. New plain
// strings that `schema` would read as something else are quoted. A new key
// "<<" in a mapping whose own "<<" entry merged fails with merge-key-exists
// (no text could hold both). With `source` null no text change is computed
// (the flag is false).
EditOutcome set_path(Node& root, std::span<const PathSegment> path, Node value,
                     bool create_missing, const EditSource* source, const SchemaHandle& schema);

// Removes the mapping entry or sequence item at `path`, with the comment
// lines directly above it in the text.
EditOutcome delete_path(Node& root, std::span<const PathSegment> path, const EditSource* source);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_DOCUMENT_EDIT_H_
