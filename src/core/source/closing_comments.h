// The comment lines of a document that no node of it holds.
//
// A text often ends a document with comment lines below its last entry (a
// commented-out entry, a closing note). No node's comment holds them: the
// loader gives comment lines to the node below them, and there is none.
// Nor does any node hold a comment on a directive line, on the "---" line
// or on the "..." line ("--- # staging"), or the comments of a document
// that has no content at all (a template of commented-out settings). A
// document written anew from its tree takes them from its text, so that
// they come back where they were (emit_document's `opening_lines` and
// `closing_lines`).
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
// lines as they stand, blank lines empty, each ended by a line feed; and
// the comment on the document's "..." line, as a comment line of its own.
// Empty when those lines hold no comment, or anything but comments and
// blank lines.
std::string closing_comment_lines(std::string_view text, std::optional<uint64_t> index,
                                  uint64_t root_end);

// The lines of document `index` of `text` from its start to the line where
// its root starts (`root_start`; the whole document when it has no root),
// in the same form, with the comment on a directive, "---" or "..." line
// as a comment line of its own. They are the root's own comment lines and
// these comments, so they are written in place of the root's comment. Empty
// unless such a line holds a comment or the document has no root.
std::string opening_comment_lines(std::string_view text, std::optional<uint64_t> index,
                                  std::optional<uint64_t> root_start);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_CLOSING_COMMENTS_H_
