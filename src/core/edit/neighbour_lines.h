// What the lines around an edit's lines say to the text written in their
// place (splice_neighbours.h), read from the splice text and its pieces.
//
// Before the lines: whether they follow a block scalar whose body is still
// open there. The scalar belongs to the entry or item written above, at
// the column of the edited one or deeper, so the lines read back from the
// edit's place are those of that one entry or item: an edit costs what its
// neighbour's lines do, not what the document's do. After the lines: the
// blank lines and the first comment line up to the next line with content.
#ifndef VESK_CORE_EDIT_NEIGHBOUR_LINES_H_
#define VESK_CORE_EDIT_NEIGHBOUR_LINES_H_

#include <cstdint>

#include "core/edit/edit_regions.h"
#include "core/emit/splice_neighbours.h"

namespace vesk {

// The neighbours of the lines [start, end) (line starts) of `src`, whose
// entry or item stands at `column`. Where earlier edits wrote the lines
// before anew from bytes the search would have to read, the lines are
// taken to follow an open block scalar that does not keep its final line
// breaks (comment lines written first then stand at `column`); where one
// wrote text right after `end`, that text is read instead.
SpliceNeighbours neighbours_of(const EditSource& src, uint64_t start, uint64_t end,
                               uint64_t column);

// Whether the text's last line, from `line` on, spaces alone without a
// line break, belongs to the body of a block scalar open above it for an
// entry or item at `column`, in a way new lines written before it would
// change: wider than the body's lines with content (it is a line of them),
// or, in a body of blank lines that keeps its final line breaks, the first
// line below the header.
bool last_blank_line_is_body(const EditSource& src, uint64_t line, uint64_t column);

// Whether the line starting at `line`, which reads like a comment line,
// is a line of the body of a block scalar open above it, for an entry or
// item at `column` ("- >" then "  # not a comment").
bool line_in_block_scalar_body(const EditSource& src, uint64_t line, uint64_t column);

// Whether the line [line, line_end) of `text` is a block scalar's header
// line ("a: |", "- >2-", "key: |+  # c"), whether that scalar keeps
// its final line breaks, and its indentation indicator (0: none).
struct BlockScalarHeader {
  bool keeps = false;
  uint64_t indentation = 0;
};
std::optional<BlockScalarHeader> block_scalar_header(std::string_view text, uint64_t line,
                                                     uint64_t line_end);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_NEIGHBOUR_LINES_H_
