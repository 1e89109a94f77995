// Whether an edit's own collections let it be spliced.
//
// An edit rewrites the lines of one entry or item, or puts new lines beside
// its siblings, at the column the collection's children stand in. That
// column is read from the text at the collections on the edit's way alone:
// the children it goes through or beside, and the first and last of each
// collection (where new siblings go). Nothing else of the document is read,
// so the first edit of a large text costs what any other does; a
// collection elsewhere whose siblings disagree is never touched by it.
#ifndef VESK_CORE_EDIT_PATH_LAYOUT_H_
#define VESK_CORE_EDIT_PATH_LAYOUT_H_

#include <cstdint>
#include <optional>
#include <span>

#include "core/edit/edit_regions.h"
#include "core/edit/source_regions.h"
#include "core/tree/node.h"

namespace vesk {

// Whether every block collection on `path` from `root` (as far as it
// reaches) keeps the children an edit there reads in one column
// (children_stand_in_column): the child on the path and the ones beside
// it, and in the collection it reaches last, the items around `insert_at`
// (a position as the inserts read it) when one goes in there.
bool path_layout_fits(const Node& root, std::span<const PathSegment> path,
                      std::optional<int64_t> insert_at, const EditSource& src);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_PATH_LAYOUT_H_
