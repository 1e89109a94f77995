// Where a document's root goes when it is written anew.
//
// A text may hold more than its root: a byte-order mark, directives, the
// "---" marker, comment lines above and below the root, and, in a stream,
// the other documents. A root written anew replaces only the lines its old
// node occupied, so all of that stays byte for byte. When the old root
// began on the "---" line ("--- x"), the marker stays on that line; a new
// root that cannot stand after a marker on one line (a block mapping or
// sequence) starts on the line below it instead.
#ifndef VESK_CORE_SOURCE_ROOT_REGION_H_
#define VESK_CORE_SOURCE_ROOT_REGION_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "core/source/line_index.h"
#include "core/tree/node.h"
#include "core/tree/source_range.h"

namespace vesk {

// The lines of an old root: [start, end) of the text. `marker`: what stood
// before the root (and its properties) on its first line when that was
// more than indentation -- the document's "---" -- without the blanks
// after it; empty otherwise. `marker_comment`: the comment that ended that
// line after the root's properties when the root itself began below
// ("--- !t  # c"), with the blanks before it; the tree keeps it nowhere
// else. `crlf`: the marker's line ends in "\r\n", as the line the root then
// begins below it must.
struct RootRegion {
  uint64_t start = 0;
  uint64_t end = 0;
  std::string_view marker;
  std::string_view marker_comment;
  bool crlf = false;
};

// The region of the root whose source range is `root` in `text`;
// `has_properties`: the root carries an anchor or tag, which may stand on
// the line above it.
RootRegion root_region(std::string_view text, const LineIndex& lines, const SourceRange& root,
                       bool has_properties);

// The text that replaces `region`: `emitted` (the new root as the emitter
// writes it, ending in a line feed) after the region's marker, on the
// marker's line when `root` can stand there, else on the line after it
// (always after a marker comment, which keeps its place on the marker's
// line).
std::string root_region_text(const RootRegion& region, std::string emitted, const Node& root);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_ROOT_REGION_H_
