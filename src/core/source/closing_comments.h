// The comment lines after a document's last node.
//
// A text often ends a document with comment lines below its last entry (a
// commented-out entry, a closing note). No node's comment holds them: the
// loader gives comment lines to the node below them, and there is none.
// A document written anew from its tree takes them from its text, so that
// they come after it again (emit_document's `closing_lines`).
#ifndef VESK_CORE_SOURCE_CLOSING_COMMENTS_H_
#define VESK_CORE_SOURCE_CLOSING_COMMENTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The lines of document `index` (the last when none) of `text` between the
// end of the line where its root ends (`root_end`) and the document's end,
// up to its last comment line, as comment.h's `written` holds them: comment
// lines as they stand, blank lines empty, each ended by a line feed.
// Empty when those lines hold no comment, or anything but comments and
// blank lines.
std::string closing_comment_lines(std::string_view text, std::optional<uint64_t> index,
                                  uint64_t root_end);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_CLOSING_COMMENTS_H_
