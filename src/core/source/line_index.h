// Line arithmetic over a source text: which line holds a byte, where that
// line starts and ends, how far it is indented.
//
// Edits of a loaded document are spliced into its text as runs of whole
// lines; these functions turn the byte ranges that the loader stored in the
// nodes into such runs. The keys and dashes an edit reads stand on short
// lines, so a lookup reads the bytes around its offset for the nearest line
// feeds; only a lookup far inside a long line (a flow collection written on
// one line) makes the index of every line start, once per text, and
// searches it. An edit thus costs the same in a small text and a large one,
// its first included.
#ifndef VESK_CORE_SOURCE_LINE_INDEX_H_
#define VESK_CORE_SOURCE_LINE_INDEX_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

// The lines of a text, whose bytes it views (the text must outlive it).
// The line starts are 0 (3 after a byte-order mark, which belongs to no
// line), then j + 1 for every line feed at offset j; a text ending in a line
// feed has an empty last line starting at its length. A line's end includes
// its line break, "\n" or "\r\n". Copies share the index of all line
// starts, made on first need (by one thread, should several ask at once).
class LineIndex {
 public:
  LineIndex() = default;
  explicit LineIndex(std::string_view text);

  std::string_view text() const { return text_; }
  // The first line's start.
  uint64_t front() const { return first_; }
  // Every line start, ascending; made now when absent (one pass over the
  // text).
  const std::vector<uint64_t>& starts() const;

 private:
  struct AllStarts;
  std::string_view text_;
  uint64_t first_ = 0;
  std::shared_ptr<AllStarts> all_;
};

// The lines of `text`; reads nothing of it yet.
LineIndex build_line_index(std::string_view text);

// The start of the line holding `offset` (the largest line start at or
// below it). The text length belongs to the last line.
uint64_t line_start_of(const LineIndex& lines, uint64_t offset);

// The start of the line after the one holding `offset`, or `text_length`
// when that line is the last.
uint64_t line_end_of(const LineIndex& lines, uint64_t offset, uint64_t text_length);

// (line_start_of(first), line_end_of(last)).
std::pair<uint64_t, uint64_t> line_span_of(const LineIndex& lines, uint64_t first, uint64_t last,
                                           uint64_t text_length);

// `end` moved past the lines after it that are blank (spaces only).
uint64_t end_after_blank_lines(std::string_view text, uint64_t end);

// The end of the run of whole lines that a node ending at `end` (exclusive)
// occupies. A node's range that ends at a line start or inside a line's
// leading spaces -- a block scalar, or a collection ending in one, runs into
// the next line's indentation -- ends with the line before, unless that line
// holds only spaces; any other range ends with the line that holds its last
// byte.
uint64_t region_end_of(const LineIndex& lines, uint64_t end, std::string_view text);

// The number of spaces (0x20 only; a tab ends the count) that begin the line
// holding `offset`.
uint64_t line_indent_at(const LineIndex& lines, uint64_t offset, std::string_view text);

// The column of `offset`: its distance from its line's start.
uint64_t column_of(const LineIndex& lines, uint64_t offset);

// `start` moved up over the comment lines directly above its line: while
// the line above, after its spaces, begins with "#" at `column` or left of
// it, the start moves to that line's start. A blank line, a line of content
// or a comment line indented past `column` (it closed the block of what
// stands above) stops it. Without such a comment line above, `start` comes
// back unchanged.
uint64_t extend_over_comment_lines(const LineIndex& lines, uint64_t start, std::string_view text,
                                   uint64_t column);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_LINE_INDEX_H_
