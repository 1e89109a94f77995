// Where the anchors an edit removed went.
//
// Removing an anchored node that aliases still name makes the first such
// alias a copy of it (orphaned_aliases.h). The text then changes in two
// places: the edit's own lines and the alias's. Rather than write the whole
// document anew for that, the edit splices its own change and each alias's
// entry or item is written again where it stands (splice_enclosing_rewrite),
// which needs the path of every copy.
#ifndef VESK_CORE_EDIT_MOVED_ANCHORS_H_
#define VESK_CORE_EDIT_MOVED_ANCHORS_H_

#include <optional>
#include <span>
#include <vector>

#include "core/edit/source_regions.h"
#include "core/source/source_splice.h"
#include "core/tree/node.h"

namespace vesk {

// The paths, in text order, of the nodes in `took` (the copies that
// rescue_orphaned_aliases made, each a node of the tree under `root`),
// leaving out those inside another copy: they are written with it. None
// when a copy has no place a path names as the text shows it: an alias key
// (a null in `took`), or a node below an entry whose key the text does not
// hold (one a merge key brought in, one an earlier edit added) or that
// another entry's key of the same text hides.
std::optional<std::vector<std::vector<PathSegment>>> moved_anchor_places(
    const Node& root, std::span<const Node* const> took);

// Splices `edit`, the own change of an edit that moved anchors to the
// aliases at `places`, then writes each place again. False, the pieces as
// they were, when any part is refused, when the text defines an anchor name
// more than once (which definition an alias names then hangs on more than
// the tree shows), or when the text would hold an alias of a moved anchor
// before its new definition (an alias the tree does not hold, as one in a
// value a repeated key overrode).
bool splice_moving_anchors(SpliceState& state, Node& root, SpliceEdit edit,
                           std::span<const std::vector<PathSegment>> places);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_MOVED_ANCHORS_H_
