#include "kerval/stream_input.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kerval/input.h"

namespace kerval {

// --- StringBlockSource -----------------------------------------------------

StringBlockSource::StringBlockSource(std::string text, size_t block_size)
    : text_(std::move(text)), block_size_(std::max<size_t>(block_size, 1)) {
  // A stream that is not well-formed UTF-8 ends at its first bad byte.
  text_.resize(utf8_valid_prefix(text_));
}

std::string_view StringBlockSource::next_block() {
  ++blocks_;
  size_t end = std::min(pos_ + block_size_, text_.size());
  while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
  std::string_view block(text_.data() + pos_, end - pos_);
  pos_ = end;
  return block;
}

// --- StreamInput -----------------------------------------------------------

StreamInput::StreamInput(std::unique_ptr<BlockSource> source)
    : source_(std::move(source)), window_(TextBlock::with_bytes(kPadding)) {
  buf_ = reinterpret_cast<unsigned char*>(window_->bytes());
  std::memset(buf_, 0, kPadding);
}

StreamInput::StreamInput(StreamInput&& other) noexcept
    : source_(std::move(other.source_)),
      window_(std::exchange(other.window_, nullptr)),
      spare_refs_(std::exchange(other.spare_refs_, 0)),
      buf_(std::exchange(other.buf_, nullptr)),
      capacity_(other.capacity_),
      pos_(other.pos_),
      end_(other.end_),
      level_(other.level_),
      ended_(other.ended_) {}

StreamInput::~StreamInput() {
  if (window_ != nullptr) window_->release(spare_refs_ + 1);
}

char32_t StreamInput::peek_at_slow(uint64_t k) const {
  size_t p = pos_;
  for (uint64_t i = 0; i < k; ++i) p += static_cast<size_t>(utf8_length(at(p)));
  const unsigned char b = at(p);
  return b < 0x80 ? b : utf8_decode(&at(p), utf8_length(b));
}

char32_t StreamInput::peek_near_end(uint64_t k) const {
  while (!ended_ && chars_ahead(k + 1) <= k) pull_block();
  return peek_at_slow(k);
}

void StreamInput::advance_near_end() {
  if (pos_ == end_) {
    // The character at the cursor has not been read yet: take it from a new
    // block.
    if (ended_) return;
    pull_block();
    if (pos_ == end_) return;
  }
  pos_ += static_cast<size_t>(utf8_length(at(pos_)));
}

uint64_t StreamInput::chars_ahead(uint64_t limit) const {
  uint64_t n = 0;
  for (size_t p = pos_; p < end_ && n < limit; ++n) p += static_cast<size_t>(utf8_length(at(p)));
  return n;
}

void StreamInput::pull_block() const {
  const std::string_view block = source_->next_block();
  if (block.empty()) {
    ended_ = true;
    return;
  }
  // The unread rest moves to the front. The window moves to a fresh block
  // when a block is larger than any before it, or when texts lent from the
  // current one still view its bytes (they must stay as they are).
  const size_t rest = end_ - pos_;
  const size_t need = rest + block.size();
  if (need > capacity_ || window_lent()) {
    const size_t room = std::max(need, capacity_);
    TextBlock* fresh = TextBlock::with_bytes(room + kPadding);
    auto* bytes = reinterpret_cast<unsigned char*>(fresh->bytes());
    std::memcpy(bytes, buf_ + pos_, rest);
    window_->release(spare_refs_ + 1);
    window_ = fresh;
    spare_refs_ = 0;
    buf_ = bytes;
    capacity_ = room;
  } else if (pos_ != 0) {
    std::memmove(buf_, buf_ + pos_, rest);
  }
  std::memcpy(buf_ + rest, block.data(), block.size());
  std::memset(buf_ + need, 0, kPadding);
  pos_ = 0;
  end_ = need;
}

bool StreamInput::window_holds_last_char() const { return chars_ahead(level_ + 1) <= level_; }

uint64_t StreamInput::skip_blanks() {
  uint64_t n = 0;
  for (;;) {
    look_ahead(1);
    if (!is_blank(peek())) return n;
    advance();
    ++n;
  }
}

uint64_t StreamInput::take_nonblank_run(std::string& out) {
  uint64_t n = 0;
  for (;;) {
    look_ahead(1);
    const char32_t c = peek();
    if (!is_nonblank_run_char(c)) return n;
    append_utf8(out, c);
    advance();
    ++n;
  }
}

// The bulk measure runs over the whole window and may stop early only where
// the run surely goes on (at the window's end, say); the character at the
// cursor then decides, one at a time, with peeks that read on as far as they
// look. So a run ends exactly where a character-by-character loop ends it.
// Without `out` the run is skipped, its text kept nowhere.
template <class Measure, class Step>
uint64_t StreamInput::take_run(std::string* out, Measure measure, Step step) {
  uint64_t chars = 0;
  for (;;) {
    if (pos_ < end_) {
      const TextInput window(
          std::string_view(reinterpret_cast<const char*>(buf_) + pos_, end_ - pos_));
      const TextInput::Run run = measure(window);
      if (out != nullptr) out->append(reinterpret_cast<const char*>(buf_) + pos_, run.bytes);
      pos_ += run.bytes;
      chars += run.chars;
    }
    const char32_t c = peek();
    if (!step(c)) return chars;
    if (out != nullptr) append_utf8(*out, c);
    advance();
    ++chars;
  }
}

uint64_t StreamInput::take_plain_run(bool flow, std::string& out, bool& printable) {
  look_ahead(kMaxLookAhead);
  return take_run(
      &out,
      [&](const TextInput& window) {
        const TextInput::Run run = window.text_measure_plain_run(flow);
        printable = printable && run.printable;
        return run;
      },
      [&](char32_t c) {
        if (is_blankz(c)) return false;
        const char32_t n = peek_at(1);
        if (c == ':' && (is_blankz(n) || (flow && is_flow_indicator(n)))) return false;
        if (flow && is_flow_indicator(c)) return false;
        printable = printable && is_printable(c);
        return true;
      });
}

uint64_t StreamInput::take_line_run(std::string& out) { return line_run(&out); }

uint64_t StreamInput::skip_line_run() { return line_run(nullptr); }

uint64_t StreamInput::line_run(std::string* out) {
  look_ahead(1);
  return take_run(
      out,
      [](const TextInput& window) {
        TextInput moving = window;
        const uint64_t chars = moving.text_take_line_run();
        return TextInput::Run{*moving.consumed_bytes(), chars, true};
      },
      [](char32_t c) { return !is_break(c) && is_printable(c); });
}

uint64_t StreamInput::take_to_break(std::string& out) {
  look_ahead(1);
  return take_run(
      &out, [](const TextInput& window) { return window.text_measure_to_break(); },
      [](char32_t c) { return !is_breakz(c); });
}

uint64_t StreamInput::take_quoted_run(bool single, std::string& out) {
  look_ahead(2);
  const char32_t quote = single ? '\'' : '"';
  return take_run(
      &out, [&](const TextInput& window) { return window.text_measure_quoted_run(single); },
      [&](char32_t c) {
        return !is_blankz(c) && is_printable(c) && c != quote && (single || c != '\\');
      });
}

}  // namespace kerval
