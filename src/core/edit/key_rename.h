// Rename: a mapping key changed in place, written into the source text.
//
// The entry keeps its place among its siblings and its value (with the
// value's comments, anchor and tag). The new key is a plain scalar of the
// new text (quoted where plain_scalar_needs_quotes says some reader would
// type it: "yes", "<<") that keeps the old key's anchor (aliases may name it) and its
// comments; the old key's style and tag describe the old text and go with
// it. The new key also keeps the old one's place in the text, so later
// edits of the entry find its lines.
//
// The text: over a block value on the lines below, only the key's line
// changes (the rest of that line, a trailing comment included, stays as
// written, and so does every line of the value); otherwise the entry's
// lines are rendered anew like a set's. Renaming a key to its own text
// renders it anew. Everything is checked and rendered before the edit is
// final: a failed rename leaves the tree as it was.
#ifndef VESK_CORE_EDIT_KEY_RENAME_H_
#define VESK_CORE_EDIT_KEY_RENAME_H_

#include <span>
#include <string_view>

#include "core/edit/document_edit.h"
#include "core/edit/edit_regions.h"
#include "core/edit/source_regions.h"
#include "core/tree/node.h"

namespace vesk {

// Gives the mapping entry at `path` (its last segment the old key's text)
// the key `new_key`. Fails with cannot-rename-root (empty path), the walk's
// missing-path or cannot-descend-into-scalar, cannot-edit-alias,
// cannot-rename-complex-key (the parent is no mapping, or the segment a
// position), missing-path (no such key), rename-key-exists (another entry
// has the new key; "<<" also where the mapping's own "<<" entry merged),
// or the writer's failure. With `source` null no text change is computed.
EditOutcome rename_path(Node& root, std::span<const PathSegment> path, std::string_view new_key,
                        const EditSource* source);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_KEY_RENAME_H_
