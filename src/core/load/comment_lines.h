// The lines of a text that a loaded comment keeps as they were written.
//
// A comment read back from a tree is written from these bytes, not from its
// words (comment.h): the spacing inside it, "##", a block of commented-out
// lines and the blank lines between entries come back as they stood. Offsets
// are byte offsets into the whole text; a line ends at its line feed, and
// a carriage return before that is the line end's, not the comment's.
#ifndef VESK_CORE_LOAD_COMMENT_LINES_H_
#define VESK_CORE_LOAD_COMMENT_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// The offset where the line holding `at` begins.
uint64_t line_start_at(std::string_view text, uint64_t at);

// Appends a line feed for each blank line (blanks, tabs and carriage
// returns alone) that lies whole between `from` and `to`, where `to` is the
// start of a line. A line that `from` stands inside counts only when
// `from` is its start.
void append_blank_lines(std::string& out, std::string_view text, uint64_t from, uint64_t to);

// Appends the lines that lie whole between `from` and `to` (as for
// append_blank_lines) in the form of a comment's `written` (comment.h): a
// comment line as it stands, a blank line empty, each ended by a line feed;
// lines that hold anything else (the dash of an item) are left out.
void append_lead_lines(std::string& out, std::string_view text, uint64_t from, uint64_t to);

// The least indentation, no more than `limit`, of the lines lying whole
// between `from` and `to` (as for append_blank_lines) that hold something
// other than a comment or blanks: the lines that introduce a node written
// below them (a bare dash, a "?", properties alone).
uint64_t least_indicator_indent(std::string_view text, uint64_t from, uint64_t to,
                                uint64_t limit);

// The rest of a line from the blanks before the "#" at `hash` on; empty
// when no blank comes before it (a comment at the start of a line).
std::string_view comment_tail(std::string_view text, uint64_t hash);

}  // namespace vesk

#endif  // VESK_CORE_LOAD_COMMENT_LINES_H_
