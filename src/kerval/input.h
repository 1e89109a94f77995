// The two character inputs the scanner runs over.
//
// Both offer the same small set of operations (peek, look ahead, advance,
// skip blanks, take a run of non-blank characters), so the scanner is
// written once as a template over its input:
//
//  - TextInput walks a whole UTF-8 text in memory. Nothing is copied or
//    buffered; look-ahead is free and token texts can be borrowed slices.
//    It also offers bulk runs that move over many characters at once.
//  - StreamInput (stream_input.h) keeps a byte window over blocks from a
//    BlockSource, so a stream of any length scans in constant memory.
//
// Past the end of the input every look-ahead reads NUL.
#ifndef VESK_KERVAL_INPUT_H_
#define VESK_KERVAL_INPUT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kerval/chars.h"

namespace kerval {

// ---------------------------------------------------------------------------
// TextInput: the whole-text input. The text is borrowed and must outlive
// the input and every token or event that borrows from it. It decodes
// without checks: the scanner refuses a text that is not well-formed UTF-8
// before reading any of it.
class TextInput {
 public:
  static constexpr bool kLendsText = true;
  static constexpr uint64_t kMaxLookAhead = 128;

  explicit TextInput(std::string_view text) : text_(text) {}

  // The whole text is always there to look at.
  void look_ahead(uint64_t) {}
  static constexpr uint64_t max_look_ahead() { return kMaxLookAhead; }

  char32_t peek() const {
    if (pos_ >= text_.size()) return 0;
    auto b = static_cast<unsigned char>(text_[pos_]);
    if (b < 0x80) return b;
    return utf8_decode(bytes() + pos_, utf8_length(b));
  }
  // The character `k` places ahead. Inline while the characters on the way
  // are ASCII, as nearly all are.
  char32_t peek_at(uint64_t k) const {
    size_t p = pos_;
    for (uint64_t i = 0; i < k; ++i, ++p) {
      if (p >= text_.size()) return 0;
      if (bytes()[p] >= 0x80) return peek_at_slow(k);
    }
    if (p >= text_.size()) return 0;
    return bytes()[p] < 0x80 ? bytes()[p] : peek_at_slow(k);
  }

  void advance() {
    if (pos_ < text_.size()) pos_ += utf8_length(static_cast<unsigned char>(text_[pos_]));
  }
  bool is_exhausted() const { return pos_ >= text_.size(); }
  std::optional<uint64_t> consumed_bytes() const { return pos_; }
  // The stretch [start, end) of the text; nullopt when it is not one that
  // begins and ends on character boundaries.
  std::optional<std::string_view> slice_text(uint64_t start, uint64_t end) const {
    if (end < start || end > text_.size() || !on_boundary(start) || !on_boundary(end)) {
      return std::nullopt;
    }
    return text_.substr(start, end - start);
  }
  bool is_document_marker() const;

  uint64_t skip_blanks();
  uint64_t take_nonblank_run(std::string& out);

  // Whole-text fast paths. Each moves over a run in one step and returns
  // what it consumed; the caller moves its Position by the counts.
  struct BlankSkip {
    uint64_t count = 0;
    bool saw_tab = false;
    bool saw_space = false;
    bool comment_without_blank = false;  // a '#' right at the cursor
  };
  // Blanks (tabs too when `tabs` is set), then a '#' comment to the end of
  // the line. A '#' with no blank before it is refused and nothing moves.
  BlankSkip text_skip_blanks_and_comment(bool tabs);
  // Printable characters up to a line break (the text of a comment).
  uint64_t text_take_line_run();
  struct Run {
    uint64_t bytes = 0;
    uint64_t chars = 0;
    bool printable = true;  // plain runs, lines: every character in it is printable
  };
  // Every character up to a line break or NUL (a block scalar's line),
  // without consuming it.
  Run text_measure_to_break() const;
  // The run of plain-scalar content at the cursor (or `skip` bytes past
  // it), without consuming it. Most runs are short words of ASCII ended by
  // a space, a line break or ": " within sixteen bytes: those are measured
  // here, inline; the rest out of line.
  [[gnu::always_inline]] Run text_measure_plain_run(bool flow, uint64_t skip = 0) const {
#if defined(__SSE2__)
    const size_t from = pos_ + skip;
    if (from + 16 <= text_.size()) {
      const unsigned mask = plain_stop_mask16(bytes() + from);
      if (mask != 0) {
        const auto i = static_cast<uint64_t>(__builtin_ctz(mask));
        const unsigned char b = bytes()[from + i];
        if (b == ' ' || b == '\n' || (flow && is_flow_indicator(b))) return Run{i, i, true};
        if (b == ':' && from + i + 1 < text_.size()) {
          const unsigned char n = bytes()[from + i + 1];
          if (n == ' ' || n == '\n' || (flow && is_flow_indicator(n))) return Run{i, i, true};
        }
      }
    }
#endif
    return text_measure_plain_run_slow(flow, skip);
  }
  // A plain scalar of block context that stands alone on the rest of its
  // line, measured in one pass over its inner spaces (word by word, a line
  // of prose costs a measure per word): the scalar starting at the cursor,
  // its first `skip` bytes already checked, when every byte up to where it
  // ends is printable ASCII but for a tab and it ends at a line feed right
  // after its last word, at a ':' followed by a space or a line feed (the
  // spaces before the ':' are not part of it), or at the end of the text
  // right after its last word. `end` is the scalar's length in bytes (and
  // characters), `stop` the offset of the byte that ended it; both count
  // from the cursor. `end` is 0 for any other line (a comment, blanks
  // before the line's end, a tab, a character beyond ASCII), which the
  // word-by-word reads take.
  struct PlainLine {
    size_t end = 0;
    size_t stop = 0;
  };
  // The commonest line, one ended by its line feed within sixteen bytes,
  // inline; the rest out of line.
  [[gnu::always_inline]] PlainLine text_measure_block_plain_line(uint64_t skip) const {
#if defined(__SSE2__)
    const size_t from = pos_ + skip;
    if (skip != 0 && from + 16 <= text_.size()) {
      const unsigned mask = block_plain_line_stop_mask16(bytes() + from);
      if (mask != 0) {
        const size_t p = from + static_cast<size_t>(__builtin_ctz(mask));
        if (bytes()[p] == '\n' && bytes()[p - 1] != ' ') return PlainLine{p - pos_, p - pos_};
      }
    }
#endif
    return text_measure_block_plain_line_slow(skip);
  }
  // The run of quoted-scalar characters at the cursor (or `skip` bytes past
  // it) that stand for themselves: printable, not blank, not the closing
  // quote and (double quotes) not a backslash. Not consumed.
  Run text_measure_quoted_run(bool single, uint64_t skip = 0) const;
  void skip_bytes(uint64_t n) { pos_ += n; }
  // Moves over a run of spaces and returns its length.
  uint64_t skip_spaces() {
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    return pos_ - start;
  }

  // The unread rest of the text.
  std::string_view rest() const { return text_.substr(pos_); }
  std::string_view whole() const { return text_; }

 private:
  char32_t peek_at_slow(uint64_t k) const;
  Run text_measure_plain_run_slow(bool flow, uint64_t skip) const;
  PlainLine text_measure_block_plain_line_slow(uint64_t skip) const;
  bool on_boundary(uint64_t off) const {
    return off == 0 || off == text_.size() || (bytes()[off] & 0xC0) != 0x80;
  }
  const unsigned char* bytes() const {
    return reinterpret_cast<const unsigned char*>(text_.data());
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace kerval

#endif  // VESK_KERVAL_INPUT_H_
