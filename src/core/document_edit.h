// Set and delete: the edits of a document tree that are also written into
// its source text.
//
// Each operation changes the tree and describes the same change as one
// SpliceEdit of the source text, in whole lines, so that the lines around
// it -- comments, blank lines, quoting, spacing -- stay byte for byte. The
// edit's `spliceable` flag is false where the text cannot follow in place
// (a path through a flow collection or an alias, a node an earlier edit
// added, a dash line whose only entry goes, ...); the caller then gives up
// splicing and writes the whole tree anew at the next flush.
//
// What a replaced region's new text holds, and what stays around it:
//   - The comment lines above a region stay in the text, so the new text
//     leaves out the standalone comment of the entry or item it renders
//     (the loader attached those lines to it).
//   - A region is a run of whole lines; a node ending in a block scalar
//     ends with its last body line, not in the next line's indentation.
//   - An entry or item on a line that also holds the dash of an enclosing
//     sequence item ("- a: 1", "- - x") is rendered at its own column and
//     keeps the line's dashes; deleting it alone would leave the dash
//     without its node, so such a deletion is not spliced.
//   - A key's trailing comment stays on the line when the new value does.
// A failed edit leaves the tree as it was.
#ifndef VESK_CORE_DOCUMENT_EDIT_H_
#define VESK_CORE_DOCUMENT_EDIT_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/line_index.h"
#include "core/node.h"
#include "core/schema.h"
#include "core/source_regions.h"
#include "core/source_splice.h"

namespace vesk {

// The text an edit splices into (the splice text, whose offsets the tree's
// source ranges give) with its line index.
struct EditSource {
  std::string_view text;
  const LineIndex* lines = nullptr;
};

// Why an edit failed (its display text is the detail code: "missing-path:b",
// "create-needs-mapping", ...), or the text change of a successful one.
struct EditOutcome {
  std::optional<EditError> failure;
  SpliceEdit splice{SpliceEdit::Delete{}, false};

  bool ok() const { return !failure.has_value(); }
};

// Sets the node at `path` to `value`: replaces a mapping value or a sequence
// item (carrying the old node's comment, anchor, tag and style), adds a new
// key as its mapping's last entry, creates missing mappings on the way when
// `create_missing`, or replaces the root for the empty path. New plain
// strings that `schema` would read as something else are quoted. With
// `source` null no text change is computed (the flag is false).
EditOutcome set_path(Node& root, std::span<const PathSegment> path, Node value,
                     bool create_missing, const EditSource* source, const SchemaHandle& schema);

// Removes the mapping entry or sequence item at `path`, with the comment
// lines directly above it in the text.
EditOutcome delete_path(Node& root, std::span<const PathSegment> path, const EditSource* source);

// Gives the mapping entry at `path` (its last segment the old key's text)
// the key `new_key`; the entry keeps its place and its value. The new key
// is a plain scalar that keeps the old key's anchor and comments. Fails
// with cannot-rename-root (empty path), the walk's missing-path or
// cannot-descend-into-scalar, cannot-edit-alias, cannot-rename-complex-key
// (the parent is no mapping, or the segment a position), missing-path (no
// such key) or rename-key-exists.
EditOutcome rename_path(Node& root, std::span<const PathSegment> path, std::string_view new_key,
                        const EditSource* source);

// When `removed` (a node just taken out of the tree under `root`) defines
// anchors that aliases left in the tree still name, the first such alias
// for each becomes a copy of the anchored node, anchor included. Returns
// whether any alias changed. `skip_top_anchor`: the anchor of `removed`
// itself lives on in the tree (it was carried over to its replacement).
bool rescue_orphaned_aliases(Node& root, const Node& removed, bool skip_top_anchor);

// Whether an edit at `path` changes an anchored mapping (or a node inside
// one) in a tree where merge keys took in copies of such mappings' pairs.
// The copies do not follow the edit while the text's merge would, so such
// an edit is not spliced: only the whole tree written anew keeps text and
// tree the same.
bool edit_touches_merge_source(Node& root, std::span<const PathSegment> path);

}  // namespace vesk

#endif  // VESK_CORE_DOCUMENT_EDIT_H_
