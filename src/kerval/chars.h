// Character classes of the scanner, and the UTF-8 helpers it shares.
//
// Only line feed and carriage return break lines: U+0085, U+2028 and U+2029
// are ordinary characters here. NUL doubles as "past the end of the input",
// so every class test that stops at the end also stops at a written NUL.
#ifndef VESK_KERVAL_CHARS_H_
#define VESK_KERVAL_CHARS_H_

#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kerval {

inline constexpr char32_t kBom = 0xFEFF;

constexpr bool is_blank(char32_t c) { return c == ' ' || c == '\t'; }
constexpr bool is_break(char32_t c) { return c == '\n' || c == '\r'; }
constexpr bool is_breakz(char32_t c) { return is_break(c) || c == 0; }
constexpr bool is_blankz(char32_t c) { return is_blank(c) || is_breakz(c); }
constexpr bool is_flow_indicator(char32_t c) {
  return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}
constexpr bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_hex_digit(char32_t c) {
  return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr uint32_t hex_value(char32_t c) {
  return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Characters YAML allows in a stream (tab, line breaks and the printable
// ranges of the BMP and above; surrogates, U+FFFE and U+FFFF excluded).
constexpr bool is_printable(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return true;
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  return c == 0x85 || (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// A character that may continue a run of non-blank text (directive names and
// parameters): printable, not blank, not a break, not a byte-order mark.
constexpr bool is_nonblank_run_char(char32_t c) {
  return is_printable(c) && !is_blank(c) && !is_break(c) && c != kBom;
}

// Where well-formed UTF-8 stops in a text: no stray continuation bytes, no
// overlong forms, no surrogates, nothing past U+10FFFF and no sequence cut
// short by the end. The whole-text input decodes without bounds checks, so
// a text is checked once before it is scanned.
struct Utf8Stop {
  // Bytes of the longest well-formed prefix; the text's size when all of it
  // is well formed.
  size_t valid = 0;
  // The bytes at `valid` that form no character: the lead and the
  // continuation bytes accepted before the one that failed. 0 when the text
  // ends inside a sequence that was well formed so far.
  size_t bad_bytes = 0;
};
Utf8Stop find_utf8_stop(std::string_view text);

inline size_t utf8_valid_prefix(std::string_view text) { return find_utf8_stop(text).valid; }

// Length of the UTF-8 sequence that `lead` starts (valid input assumed).
constexpr int utf8_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Decodes the character at `p` (valid UTF-8 assumed, `len` = utf8_length).
inline char32_t utf8_decode(const unsigned char* p, int len) {
  switch (len) {
    case 1: return p[0];
    case 2: return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
             (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
}

// Writes the UTF-8 of `c` at `out` (room for 4 bytes) and returns the
// byte count.
inline size_t encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

inline void append_utf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, encode_utf8(c, bytes));
}

// The first character of `text` (valid UTF-8) that is not printable, or
// nullopt-like 0xFFFFFFFF when every character is. Runs of printable ASCII
// are passed with skip_printable_ascii.
char32_t find_non_printable(std::string_view text);

// The first offset from `p` on, below `n`, whose byte is not printable ASCII
// (' ' to '~'), or `n`. Sixteen bytes at a time where SSE2 is there.
size_t skip_printable_ascii(const unsigned char* s, size_t p, size_t n);

#if defined(__SSE2__)
// One bit per byte of the sixteen at `s` that may stop a run of plain-scalar
// content: the bytes below '!' (controls, blanks, line breaks, and as
// signed bytes everything from 0x80 on), DEL, ':', ',' and the four
// brackets ('[' and '{', ']' and '}' differ only in bit 5).
inline unsigned plain_stop_mask16(const unsigned char* s) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
  __m128i stop = _mm_cmplt_epi8(v, _mm_set1_epi8('!'));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(':')));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(folded, _mm_set1_epi8('{')));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
  return static_cast<unsigned>(_mm_movemask_epi8(stop));
}

// One bit per byte of the sixteen at `s` that may stop a one-line plain
// scalar of block context, whose inner spaces are content: the bytes below
// ' ' (controls, tabs, line breaks, and as signed bytes everything from
// 0x80 on), DEL, ':' and '#'.
inline unsigned block_plain_line_stop_mask16(const unsigned char* s) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  __m128i stop = _mm_cmplt_epi8(v, _mm_set1_epi8(' '));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(':')));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('#')));
  return static_cast<unsigned>(_mm_movemask_epi8(stop));
}
#endif
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

}  // namespace kerval

#endif  // VESK_KERVAL_CHARS_H_
