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

}  // namespace kerval
