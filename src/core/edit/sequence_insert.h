// Append and insert: new items of a block sequence, written into the source
// text as whole new lines.
//
// The new item's text is a pure insertion between the lines of the items
// around it, at the column of the sequence's dashes (which, for a sequence
// written on its parent item's dash line, "- - a", is not the indentation of
// that line). Where it goes:
//   - before an item written in the text: at the start of that item's line,
//     after the comment lines above it. Before an item that stands on its
//     parent's dash line ("- - a"), the new item takes its place there and
//     the item moves to a line of its own, at the dashes' column.
//   - after the last item written in the text: after that item's last line
//     (a line break is supplied when the text has no final one).
//   - next to items earlier edits added: before or after their texts, in the
//     order of the items, so several appends and inserts all splice.
// An empty sequence has no line to go after (and a flow one is written
// anew anyway): the edit changes the tree and leaves the text to the next
// full rewrite. The tree changes only once the text is rendered, so a
// failed edit leaves it as it was.
#ifndef VESK_CORE_EDIT_SEQUENCE_INSERT_H_
#define VESK_CORE_EDIT_SEQUENCE_INSERT_H_

#include <cstdint>
#include <optional>
#include <span>

#include "core/edit/document_edit.h"
#include "core/edit/source_regions.h"
#include "core/schema/schema.h"
#include "core/tree/node.h"

namespace vesk {

// Adds `value` as the last item of the sequence at `path`. Fails with the
// walk's missing-path or cannot-descend-into-scalar, cannot-edit-alias, or
// not-a-sequence. New plain strings that `schema` would read as something
// else are quoted. With `source` null no text change is computed.
EditOutcome append_path(Node& root, std::span<const PathSegment> path, Node value,
                        const EditSource* source, const SchemaHandle& schema);

// Adds `value` at position `index` of the sequence at `path` (negative
// counts from the end, the length appends); the items from there on move
// up. Fails as append_path does, and with index-out-of-range-edit.
EditOutcome insert_path(Node& root, std::span<const PathSegment> path, int64_t index,
                        Node value, const EditSource* source, const SchemaHandle& schema);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_SEQUENCE_INSERT_H_
