// Tagged scalars whose values the tree holds apart from their text, kept
// over a reload of the tree from the joined text of a splice.
//
// A tag handler rewrites a tagged scalar's value after the load, while the
// text keeps what was written ("!up hello" reads as "HELLO"). An edit whose
// effect the tree can only learn from the text (a merge that follows the
// edit of the mapping it names) reloads the tree from the joined text; the
// handlers are not run again (they may have changed since, or have effects
// of their own). Instead every tagged scalar whose text no edit touched
// gives its value to the scalar the reload finds at the same text, before
// merge keys copy it.
#ifndef VESK_CORE_SOURCE_KEPT_SCALARS_H_
#define VESK_CORE_SOURCE_KEPT_SCALARS_H_

#include <vector>

#include "core/source/source_splice.h"
#include "core/tree/node.h"

namespace vesk {

// A tagged scalar's value and the range its text has in the joined text.
struct KeptScalar {
  SourceRange range;
  SharedText value;
};

// The tagged scalars of `tree` (mapping values and sequence items, as tag
// handlers see them; aliases are not followed) whose bytes stand unedited
// in `state`, with their ranges moved into the joined text; sorted by
// start.
std::vector<KeptScalar> kept_tagged_scalars(const Node& tree, const SpliceState& state);

// Gives each tagged scalar of `fresh` whose range is one of `kept` that
// value.
void restore_kept_scalars(Node& fresh, const std::vector<KeptScalar>& kept);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_KEPT_SCALARS_H_
