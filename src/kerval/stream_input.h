// The streaming input: the scanner's input over a stream of any length, in
// constant memory.
//
// A BlockSource hands the stream over in blocks of UTF-8 bytes; StreamInput
// keeps a byte window over them and offers the scanner the same operations
// as TextInput (peek, look ahead, advance, bulk runs). The window holds the
// unread rest of the current block plus at most the few characters of
// look-ahead carried over from the block before, so memory is bounded by
// the block size. Token texts cannot be borrowed from the stream, so the
// scanner builds those it changes (folded, unescaped) or that cross a block
// edge as it reads; a text that stands as written within the window is lent
// from it instead (see `lend`).
//
// Blocks are read only when a character beyond the window is looked at, so
// a stream fed slowly (a pipe, a socket) yields every token its characters
// so far settle before the next read waits for more.
#ifndef VESK_KERVAL_STREAM_INPUT_H_
#define VESK_KERVAL_STREAM_INPUT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kerval/chars.h"
#include "kerval/text_block.h"
#include "kerval/token.h"

namespace kerval {

// ---------------------------------------------------------------------------
// BlockSource: where a StreamInput gets its bytes.
//
// `next_block` returns the next stretch of the stream: well-formed UTF-8
// made of whole characters, at least one byte; or an empty view once the
// stream is over (and on every later call). The bytes stay valid until the
// next call. It never reports a failure: a source that fails records its
// error where its owner can see it and ends the stream, so to the scanner
// it looks like an early end.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  virtual std::string_view next_block() = 0;
};

// A BlockSource over a UTF-8 text held in memory, handed out in blocks of
// `block_size` bytes (each stretched to the end of the character it cuts).
// A text that is not well-formed UTF-8 ends at its first bad byte. Small
// block sizes let tests put block edges everywhere.
class StringBlockSource final : public BlockSource {
 public:
  static constexpr size_t kDefaultBlockSize = 65536;
  explicit StringBlockSource(std::string text, size_t block_size = kDefaultBlockSize);
  std::string_view next_block() override;
  // Blocks handed out so far (the empty one at the end included).
  uint64_t blocks() const { return blocks_; }

 private:
  std::string text_;
  size_t block_size_;
  size_t pos_ = 0;
  uint64_t blocks_ = 0;
};

// ---------------------------------------------------------------------------
// StreamInput: a byte window over a BlockSource.
//
// The source is asked for a block only when a peek or a step reaches a
// character the window lacks, so a source is read exactly as far as the
// scanner has looked, which fixes when a failing source's failure is met.
// Near the window's end each peek checks that its character is there; far
// from it (most of the time) peeks read the window straight. Past the end of
// the stream every look-ahead reads NUL.
class StreamInput {
 public:
  static constexpr bool kLendsText = false;
  static constexpr uint64_t kMaxLookAhead = 16;

  explicit StreamInput(std::unique_ptr<BlockSource> source);
  StreamInput(StreamInput&& other) noexcept;
  StreamInput& operator=(StreamInput&&) = delete;
  ~StreamInput();

  // Peeks fetch what they look at, so this only notes how far the scanner
  // looks (see window_holds_last_char).
  void look_ahead(uint64_t n) {
    if (n > level_) [[unlikely]] level_ = n;
  }
  uint64_t look_ahead_level() const { return level_; }
  static constexpr uint64_t max_look_ahead() { return kMaxLookAhead; }

  char32_t peek() const {
    // Blocks hold whole characters: one byte in the window is enough.
    if (pos_ == end_) [[unlikely]] return peek_near_end(0);
    const unsigned char b = at(pos_);
    return b < 0x80 ? b : utf8_decode(&at(pos_), utf8_length(b));
  }
  // The character `k` places ahead. Inline while the characters on the way
  // are ASCII, as nearly all are. Far from the window's end no bounds
  // checks: NUL padding follows the window.
  char32_t peek_at(uint64_t k) const {
    if (end_ - pos_ < 4 * (k + 1)) [[unlikely]] return peek_near_end(k);
    size_t p = pos_;
    for (uint64_t i = 0; i < k; ++i, ++p) {
      if (at(p) >= 0x80) return peek_at_slow(k);
    }
    return at(p) < 0x80 ? at(p) : peek_at_slow(k);
  }
  void advance() {
    if (end_ - pos_ > kSafeBytes) [[likely]] {
      pos_ += static_cast<size_t>(utf8_length(at(pos_)));
      return;
    }
    advance_near_end();
  }
  // Whether no character is left; at the window's end that takes a read.
  bool is_exhausted() const {
    if (pos_ == end_ && !ended_) [[unlikely]] peek_near_end(0);
    return ended_ && pos_ == end_;
  }
  std::optional<uint64_t> consumed_bytes() const { return std::nullopt; }
  std::optional<std::string_view> slice_text(uint64_t, uint64_t) const { return std::nullopt; }
  bool is_document_marker() {
    look_ahead(4);
    const char32_t a = peek();
    if ((a != '-' && a != '.') || peek_at(1) != a || peek_at(2) != a) return false;
    return is_blankz(peek_at(3));
  }

  // The unread bytes in the window: what lies beyond may still come.
  std::string_view window() const {
    return std::string_view(reinterpret_cast<const char*>(buf_) + pos_, end_ - pos_);
  }
  // Moves over `n` bytes of the window, ending on a character boundary.
  void skip_bytes(size_t n) { pos_ += n; }

  // `s`, which lies in the window, as a token text that views the window's
  // bytes instead of copying them. The window's block lives while any text
  // lent from it does: a refill that finds texts still lent moves the
  // window to a fresh block rather than over the lent bytes. So a caller
  // that keeps a text keeps its whole block (the window's size); texts are
  // mostly dropped within a few events, and then the refill reuses the
  // block in place. Always inline: most texts of a stream come this way,
  // and the loan is a few instructions.
  [[gnu::always_inline]] ScanText lend(std::string_view s) const {
    if (spare_refs_ == 0) {
      window_->retain(kReferenceBatch);
      spare_refs_ = kReferenceBatch;
    }
    --spare_refs_;
    return ScanText::adopting(window_, s);
  }

  uint64_t skip_blanks();
  uint64_t take_nonblank_run(std::string& out);
  // Moves over a run of spaces and returns its length.
  uint64_t skip_spaces() {
    look_ahead(1);
    const size_t start = pos_;
    // Inside the window, up to where the look-ahead needs a refill.
    while (at(pos_) == ' ' && end_ - pos_ > kSafeBytes) ++pos_;
    uint64_t n = pos_ - start;
    while (peek() == ' ') {
      advance();
      ++n;
    }
    return n;
  }

  // Bulk runs. Each consumes a run, appends its text to `out`, and returns
  // the characters it consumed; the caller moves its Position by the count.
  //
  // The rest of a run of plain-scalar content (as TextInput measures one);
  // clears `printable` when a character in it is not printable.
  uint64_t take_plain_run(bool flow, std::string& out, bool& printable);
  // Printable characters up to a line break, NUL or the end (a comment's
  // text).
  uint64_t take_line_run(std::string& out);
  // The same run moved over without keeping its text, in constant memory
  // however long the line.
  uint64_t skip_line_run();
  // Every character up to a line break, NUL or the end (a block scalar's
  // line).
  uint64_t take_to_break(std::string& out);
  // The quoted-scalar characters that stand for themselves: printable, not
  // blank, not the closing quote and (double quotes) not a backslash.
  uint64_t take_quoted_run(bool single, std::string& out);

  // For the owner of a failing source: whether the look-ahead window holds
  // the last character handed over so far (the cursor stands within
  // `look_ahead_level()` characters of it).
  bool window_holds_last_char() const;
  // Bytes handed over and not yet consumed.
  size_t buffered_bytes() const { return end_ - pos_; }
  // Whether the source has ended (every block it will give is here).
  bool source_ended() const { return ended_; }
  // Bytes the window can hold without growing (for tests).
  size_t window_capacity() const { return capacity_; }

 private:
  // Beyond this many unread bytes the window surely holds the look-ahead
  // (16 characters of at most 4 bytes).
  static constexpr size_t kSafeBytes = 4 * kMaxLookAhead;
  // NUL bytes kept after the window, so look-ahead and 16-byte loads past
  // the end need no bounds checks.
  static constexpr size_t kPadding = 64;

  // The references to the window's block taken at once, to hand out one
  // per lent text (one atomic step per text would cost more than a copy).
  static constexpr uint64_t kReferenceBatch = 1024;

  const unsigned char& at(size_t p) const { return buf_[p]; }
  // Whether texts lent from the window's block still view it.
  bool window_lent() const { return window_->references() != spare_refs_ + 1; }
  char32_t peek_at_slow(uint64_t k) const;
  // A peek near the window's end: reads blocks until the character `k`
  // places ahead is in the window or the source has ended.
  char32_t peek_near_end(uint64_t k) const;
  void advance_near_end();
  // Appends the source's next block (or notes its end). Const because a
  // peek may need it: it moves the window, not the cursor's place in the
  // stream.
  void pull_block() const;
  // Characters in the window from the cursor on, counted up to `limit`.
  uint64_t chars_ahead(uint64_t limit) const;
  // A bulk run over the window: `measure` sees the unread bytes up to where
  // the look-ahead stays exact and returns {bytes, chars} it takes; the rest
  // goes one character at a time through `step` near the window's end.
  template <class Measure, class Step>
  uint64_t take_run(std::string* out, Measure measure, Step step);
  uint64_t line_run(std::string* out);

  // The window (see pull_block for why these may change under a peek).
  std::unique_ptr<BlockSource> source_;
  // The block holding the window: the input's own reference, and
  // spare_refs_ more kept for texts to be lent.
  mutable TextBlock* window_ = nullptr;
  mutable uint64_t spare_refs_ = 0;
  mutable unsigned char* buf_ = nullptr;  // window_'s bytes
  mutable size_t capacity_ = 0;  // bytes of `buf_` before the padding
  mutable size_t pos_ = 0;
  mutable size_t end_ = 0;
  uint64_t level_ = 0;  // the largest look-ahead asked for
  mutable bool ended_ = false;
};

}  // namespace kerval

#endif  // VESK_KERVAL_STREAM_INPUT_H_
