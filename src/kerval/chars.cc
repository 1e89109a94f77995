#include "kerval/chars.h"

#include <cstring>

namespace kerval {

char32_t find_non_printable(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  if (text.size() >= 32) {
    // Whole words of ASCII pass at once when no byte is a control character,
    // DEL or a non-ASCII lead; a word that fails is looked at byte by byte.
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      constexpr uint64_t kOnes = 0x0101010101010101ull;
      constexpr uint64_t kHigh = 0x8080808080808080ull;
      uint64_t below_space = (w - kOnes * 0x20) & ~w & kHigh;
      uint64_t is_del = ((w ^ (kOnes * 0x7F)) - kOnes) & ~(w ^ (kOnes * 0x7F)) & kHigh;
      if (((w & kHigh) | below_space | is_del) == 0) {
        p += 8;
        continue;
      }
      break;
    }
  }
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
    // ASCII, eight bytes at a time.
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
