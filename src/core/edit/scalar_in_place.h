// A scalar set over a scalar, written over the old scalar's bytes alone.
//
// The commonest edit changes one value on one line: `image:   nginx:1.0
// # pinned`. Writing the whole entry again would realign the value and
// respace the comment; writing only the new scalar in place of the old one
// keeps the key, the spacing before the value and everything after it on
// the line byte for byte.
#ifndef VESK_CORE_EDIT_SCALAR_IN_PLACE_H_
#define VESK_CORE_EDIT_SCALAR_IN_PLACE_H_

#include <optional>
#include <string>
#include <span>

#include "core/edit/source_regions.h"
#include "core/source/source_splice.h"
#include "core/tree/node.h"

namespace vesk {

// The scalar a set at `path` replaces, worked out before the change: a
// flow scalar (plain or quoted) on one line of the text, in a block
// collection, not an alias; its bytes and its properties.
struct OldScalar {
  SourceRange range;
  std::optional<std::string> anchor;
  std::optional<Tag> tag;
};
std::optional<OldScalar> scalar_in_place(Node& root, std::span<const PathSegment> path,
                                           std::string_view text);

// The replacement of `old` by the node now at `path` when that node is a
// scalar with the same properties whose text stands on one line; none
// otherwise.
std::optional<SpliceEdit> rewrite_scalar_in_place(Node& root, std::span<const PathSegment> path,
                                                  const OldScalar& old);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_SCALAR_IN_PLACE_H_
