// Unicode helpers the document core needs beyond the scanner's character
// classes: the White_Space property for trimming scalar texts, a tolerant
// UTF-8 walk, and letter-case lowering for user-supplied names.
//
// Every function takes UTF-8 text. Bytes that do not form a valid UTF-8
// sequence are never read past the end of the text; they are treated as
// single opaque characters (kNotACharacter) that have no properties.
#ifndef VESK_CORE_SCALARS_UNICODE_TEXT_H_
#define VESK_CORE_SCALARS_UNICODE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// Stands for a byte that does not begin a valid UTF-8 sequence.
inline constexpr char32_t kNotACharacter = 0xFFFFFFFF;

// One decoded character and the number of bytes it took (at least 1, so a
// walk over invalid input still advances).
struct DecodedChar {
  char32_t code;
  std::size_t length;
};

// Decodes the character at the start of `text` (which must not be empty).
// Overlong forms, surrogates, values past U+10FFFF and truncated sequences
// yield kNotACharacter with length 1.
DecodedChar decode_utf8_at(std::string_view text);

// The last character of `text` (which must not be empty), decoded the same
// way; an invalid tail yields kNotACharacter with length 1.
DecodedChar decode_utf8_last(std::string_view text);

bool is_valid_utf8(std::string_view text);

// The Unicode White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr bool is_unicode_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// `text` without its leading and trailing White_Space characters; a view
// into `text`, no copy.
std::string_view trim_unicode_white_space(std::string_view text);

// A copy with only A-Z lowered.
std::string lowercase_ascii(std::string_view text);

// A copy with every letter lowered by the full Unicode lower-case mapping of
// Unicode 14 (U+0130 becomes "i" followed by U+0307). Capital sigma always
// becomes U+03C3: the context-dependent final form is not applied. Invalid
// bytes are copied unchanged.
std::string lowercase_full(std::string_view text);

}  // namespace vesk

#endif  // VESK_CORE_SCALARS_UNICODE_TEXT_H_
