// The removal of one entry of a flow mapping as the removal of its bytes.
//
// Written again from the tree, a flow mapping would lose what the tree does
// not hold: a merge key ("{<<: *base, a: 2}") whose pairs the tree holds as
// copies, and the spacing between the entries. An entry on one line with its
// separator is taken out of the text alone instead, and the rest of the
// mapping stays as written.
#ifndef VESK_CORE_EDIT_FLOW_ENTRY_REMOVAL_H_
#define VESK_CORE_EDIT_FLOW_ENTRY_REMOVAL_H_

#include <optional>
#include <span>

#include "core/edit/edit_regions.h"
#include "core/source/source_splice.h"
#include "core/tree/node.h"

namespace vesk {

// Removes the entry at `path` (a key of a flow mapping written in the text)
// from the tree and returns the deletion of its bytes and of the separator
// after it (before it, for the last entry); none, with the tree unchanged,
// when the entry does not stand that plainly in the text: the mapping's
// only entry, an alias value, anchors inside, comments or line breaks
// around it, or bytes an earlier edit changed.
std::optional<SpliceEdit> remove_flow_entry(Node& root, std::span<const PathSegment> path,
                                            const EditSource& src);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_FLOW_ENTRY_REMOVAL_H_
