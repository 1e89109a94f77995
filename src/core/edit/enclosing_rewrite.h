// Where an edit goes that cannot be spliced line by line.
//
// Some edits find no lines of their own to change: an item an earlier edit
// added has no place in the loaded text, an insertion would land inside
// text an earlier edit replaced, a layout leaves a new line nowhere to
// stand. Rather than write the whole document anew, the smallest entry or
// item on the edit's path that is written in the text and encloses the
// change is rendered again from the tree, in place of its lines; the lines
// outside it stay byte for byte. Only when no such entry or item exists
// (the change is the root's own) is the whole document written anew.
//
// The change lies inside what the edit's container path reaches (the
// parent of a set, deleted or renamed entry; the sequence an item goes
// into), and the entries and items above it keep their nodes and source
// ranges through the edit, so their lines are found after it.
#ifndef VESK_CORE_EDIT_ENCLOSING_REWRITE_H_
#define VESK_CORE_EDIT_ENCLOSING_REWRITE_H_

#include <cstdint>
#include <optional>
#include <span>

#include "core/edit/source_regions.h"
#include "core/source/source_splice.h"
#include "core/tree/node.h"

namespace vesk {

// Writes again, from the tree as it is after a change inside what
// `container` reaches (as far as it exists), the innermost entry or item on
// that path below block collections written in the text whose new lines
// the pieces take; false (pieces untouched) when there is none. An entry
// whose lines begin where an earlier replacement begins takes that
// replacement's whole range.
bool splice_enclosing_rewrite(SpliceState& state, Node& root,
                              std::span<const PathSegment> container);

// As splice_enclosing_rewrite; where the entry or item written again takes
// out a mapping written in place as a "<<" value that later entries name,
// that mapping moves into the first of them (splice_moving_inline_bases).
// `index`: the document's in its stream (the last when none).
bool splice_enclosing_rewrite_moving_bases(SpliceState& state, Node& root,
                                           std::span<const PathSegment> container,
                                           std::optional<uint64_t> index);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_ENCLOSING_REWRITE_H_
