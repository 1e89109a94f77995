#include "kerval/chars.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kerval {

size_t skip_printable_ascii(const unsigned char* s, size_t p, size_t n) {
#if defined(__SSE2__)
  // As signed bytes, those from 0x80 on lie below ' ' too.
  while (n - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(' ')),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    const int mask = _mm_movemask_epi8(stop);
    if (mask != 0) return p + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    p += 16;
  }
#endif
  while (p < n && s[p] >= ' ' && s[p] < 0x7F) ++p;
  return p;
}

char32_t find_non_printable(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = begin + skip_printable_ascii(begin, 0, text.size());
  const auto* end = begin + text.size();
  while (p < end) {
    unsigned char b = *p;
    if (b < 0x80) {
      if (!is_printable(b)) return b;
      ++p;
      continue;
    }
    int len = utf8_length(b);
    char32_t c = utf8_decode(p, len);
    if (!is_printable(c)) return c;
    p += len;
  }
  return kNoCharacter;
}

Utf8Stop find_utf8_stop(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = begin;
  const auto* end = p + text.size();
  auto stop = [&](size_t bad_bytes) { return Utf8Stop{static_cast<size_t>(p - begin), bad_bytes}; };
  while (p < end) {
    // ASCII, thirty-two bytes at a time where SSE2 is there (a byte from
    // 0x80 on sets its sign bit), then eight at a time.
#if defined(__SSE2__)
    while (end - p >= 32) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) break;
      p += 32;
    }
#endif
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      if (w & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    // The second byte's range depends on the lead: it excludes overlong
    // forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
    size_t len;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return stop(1);
    }
    for (size_t k = 1; k < len; ++k) {
      if (p + k >= end) return stop(0);
      const bool fits = k == 1 ? p[1] >= low && p[1] <= high : (p[k] & 0xC0) == 0x80;
      if (!fits) return stop(k);
    }
    p += len;
  }
  return stop(0);
}

}  // namespace kerval
