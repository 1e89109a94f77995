#include "kerval/input.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kerval {

// --- TextInput -------------------------------------------------------------

char32_t TextInput::peek_at_slow(uint64_t k) const {
  size_t p = pos_;
  for (uint64_t i = 0; i < k; ++i) {
    if (p >= text_.size()) return 0;
    p += utf8_length(static_cast<unsigned char>(text_[p]));
  }
  if (p >= text_.size()) return 0;
  auto b = static_cast<unsigned char>(text_[p]);
  return b < 0x80 ? b : utf8_decode(bytes() + p, utf8_length(b));
}

bool TextInput::is_document_marker() const {
  std::string_view r = rest();
  if (r.size() < 3) return false;
  if (r.compare(0, 3, "---") != 0 && r.compare(0, 3, "...") != 0) return false;
  return r.size() == 3 || is_blankz(static_cast<unsigned char>(r[3]));
}

uint64_t TextInput::skip_blanks() {
  size_t start = pos_;
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  return pos_ - start;
}

uint64_t TextInput::take_nonblank_run(std::string& out) {
  size_t p = pos_;
  uint64_t chars = 0;
  while (p < text_.size()) {
    auto b = static_cast<unsigned char>(text_[p]);
    int len = utf8_length(b);
    char32_t c = b < 0x80 ? b : utf8_decode(bytes() + p, len);
    if (!is_nonblank_run_char(c)) break;
    p += static_cast<size_t>(len);
    ++chars;
  }
  out.append(text_.data() + pos_, p - pos_);
  pos_ = p;
  return chars;
}

TextInput::BlankSkip TextInput::text_skip_blanks_and_comment(bool tabs) {
  BlankSkip r;
  size_t p = pos_;
  while (p < text_.size()) {
    char c = text_[p];
    if (c == ' ') {
      r.saw_space = true;
    } else if (c == '\t' && tabs) {
      r.saw_tab = true;
    } else {
      break;
    }
    ++p;
  }
  uint64_t count = p - pos_;
  if (p < text_.size() && text_[p] == '#') {
    if (count == 0) {
      r.comment_without_blank = true;
      return r;
    }
    // The comment runs to the line's end; its characters are counted, not
    // kept (there are no comment events when this path is taken).
    while (p < text_.size() && text_[p] != '\n' && text_[p] != '\r' && text_[p] != '\0') {
      auto b = static_cast<unsigned char>(text_[p]);
      p += utf8_length(b);
      ++count;
    }
  }
  pos_ = p;
  r.count = count;
  return r;
}


uint64_t TextInput::text_take_line_run() {
  uint64_t chars = 0;
  while (pos_ < text_.size()) {
    const size_t ascii = skip_printable_ascii(bytes(), pos_, text_.size()) - pos_;
    pos_ += ascii;
    chars += ascii;
    if (pos_ >= text_.size()) break;
    auto b = static_cast<unsigned char>(text_[pos_]);
    if (b < 0x80) {
      if (b == '\n' || b == '\r' || !is_printable(b)) break;
      ++pos_;
    } else {
      int len = utf8_length(b);
      if (!is_printable(utf8_decode(bytes() + pos_, len))) break;
      pos_ += static_cast<size_t>(len);
    }
    ++chars;
  }
  return chars;
}

TextInput::Run TextInput::text_measure_to_break() const {
  size_t p = pos_;
  uint64_t chars = 0;
  bool printable = true;
  while (p < text_.size()) {
    const size_t ascii = skip_printable_ascii(bytes(), p, text_.size()) - p;
    p += ascii;
    chars += ascii;
    if (p >= text_.size()) break;
    auto b = static_cast<unsigned char>(text_[p]);
    if (b == '\n' || b == '\r' || b == 0) break;
    const int len = utf8_length(b);
    printable = printable && (b < 0x80 ? b == '\t' : is_printable(utf8_decode(bytes() + p, len)));
    p += static_cast<size_t>(len);
    ++chars;
  }
  return Run{p - pos_, chars, printable};
}

namespace {

// What a byte means to a run of plain-scalar content. Zero (the common
// case) continues the run.
enum PlainByte : uint8_t {
  kEndsRun = 1,      // blank, line break or NUL
  kFlowIndicator = 2,  // ends the run in flow context
  kColon = 4,        // ends the run when a blank (or flow indicator) follows
  kControl = 8,      // continues the run but is not printable
  kNonAscii = 16,    // starts or continues a multi-byte character
};

constexpr std::array<uint8_t, 256> make_plain_byte_table() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 0x20; ++b) t[b] = kControl;
  t[0x7F] = kControl;
  for (int b = 0x80; b < 0x100; ++b) t[b] = kNonAscii;
  for (unsigned char b : {' ', '\t', '\n', '\r', '\0'}) t[b] = kEndsRun;
  for (unsigned char b : {',', '[', ']', '{', '}'}) t[b] = kFlowIndicator;
  t[':'] = kColon;
  return t;
}

constexpr std::array<uint8_t, 256> kPlainByte = make_plain_byte_table();

// The first byte from `p` on that is not plain content whatever follows it
// (kind 0 in kPlainByte), or `n`. Sixteen bytes at a time where SSE2 is
// there.
size_t skip_plain_content(const unsigned char* s, size_t p, size_t n) {
#if defined(__SSE2__)
  while (n - p >= 16) {
    const unsigned mask = plain_stop_mask16(s + p);
    if (mask != 0) return p + static_cast<size_t>(__builtin_ctz(mask));
    p += 16;
  }
#endif
  while (p < n && kPlainByte[s[p]] == 0) ++p;
  return p;
}

}  // namespace

TextInput::Run TextInput::text_measure_plain_run_slow(bool flow, uint64_t skip) const {
  const size_t n = text_.size();
  const unsigned char* s = bytes();
  const uint8_t ends = flow ? (kEndsRun | kFlowIndicator) : kEndsRun;
  const size_t from = std::min<size_t>(pos_ + skip, n);
  size_t p = from;
  uint64_t continuation_bytes = 0;
  bool printable = true;
  while (true) {
    p = skip_plain_content(s, p, n);
    if (p >= n) break;
    const uint8_t kind = kPlainByte[s[p]];
    if (kind & ends) break;
    if (kind & kColon) {
      if (p + 1 >= n || (kPlainByte[s[p + 1]] & ends)) break;
      ++p;
    } else if (kind & kControl) {
      printable = false;
      ++p;
    } else {
      const int len = utf8_length(s[p]);
      if (!is_printable(utf8_decode(s + p, len))) printable = false;
      p += static_cast<size_t>(len);
      continuation_bytes += static_cast<uint64_t>(len - 1);
    }
  }
  const uint64_t bytes = p - from;
  return Run{bytes, bytes - continuation_bytes, printable};
}

TextInput::PlainLine TextInput::text_measure_block_plain_line_slow(uint64_t skip) const {
  const size_t n = text_.size();
  const unsigned char* s = bytes();
  const size_t from = pos_ + skip;
  if (skip == 0 || from > n) return {};
  size_t p = from;
  while (true) {
    // On to the next byte that may end the scalar.
#if defined(__SSE2__)
    unsigned mask = 0;
    while (n - p >= 16 && (mask = block_plain_line_stop_mask16(s + p)) == 0) p += 16;
    if (mask != 0) {
      p += static_cast<size_t>(__builtin_ctz(mask));
    } else
#endif
    {
      while (p < n) {
        const unsigned char b = s[p];
        if (b < ' ' || b >= 0x7F || b == ':' || b == '#') break;
        ++p;
      }
    }
    if (p == n || s[p] == '\n') {
      // The scalar's line (or the text) ends right after its last word.
      if (s[p - 1] == ' ') return {};
      return PlainLine{p - pos_, p - pos_};
    }
    const unsigned char b = s[p];
    if (b == ':') {
      if (p + 1 == n) return {};
      const unsigned char next = s[p + 1];
      if (next == ' ' || next == '\n') {
        size_t end = p;
        while (end > from && s[end - 1] == ' ') --end;
        return PlainLine{end - pos_, p - pos_};
      }
      // Any other blank after the ':' is left to the general reads.
      if (next < ' ' || next >= 0x7F) return {};
    } else if (b != '#' || s[p - 1] == ' ') {
      // A comment, a control, a tab or a character beyond ASCII.
      return {};
    }
    ++p;
  }
}

TextInput::Run TextInput::text_measure_quoted_run(bool single, uint64_t skip) const {
  const size_t n = text_.size();
  const unsigned char* s = bytes();
  const unsigned char quote = single ? '\'' : '"';
  const size_t from = pos_ + skip;
  size_t p = from;
  uint64_t continuation_bytes = 0;
  while (p < n) {
#if defined(__SSE2__)
    // Sixteen ASCII bytes at a time while none of them stops the run (as
    // signed bytes, those from 0x80 on lie below '!' too).
    const unsigned char other = single ? quote : '\\';
    while (n - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
      __m128i stop = _mm_cmplt_epi8(v, _mm_set1_epi8('!'));
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(quote))));
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(other))));
      const int mask = _mm_movemask_epi8(stop);
      if (mask != 0) {
        p += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        break;
      }
      p += 16;
    }
    if (p >= n) break;
#endif
    const unsigned char b = s[p];
    if (b < 0x80) {
      // Blanks, breaks and NUL lie at or below the space; 0x7F is DEL.
      if (b <= ' ' || b == 0x7F || b == quote || (!single && b == '\\')) break;
      ++p;
    } else {
      const int len = utf8_length(b);
      if (!is_printable(utf8_decode(s + p, len))) break;
      p += static_cast<size_t>(len);
      continuation_bytes += static_cast<uint64_t>(len - 1);
    }
  }
  const uint64_t bytes = p - from;
  return Run{bytes, bytes - continuation_bytes, true};
}

}  // namespace kerval
