/*
 * Decodes UTF-8 one character at a time from either end of a text, and uses the two decoders to
 * trim Unicode White_Space from both ends. A malformed, truncated, overlong, surrogate or
 * out-of-range sequence decodes as kNotACharacter with length 1, so a caller stepping by length
 * always advances at least one byte.
 */
#include "core/scalars/unicode_text.h"

#include "kerval/chars.h"

namespace vesk {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// The text must be non-empty, because the lead byte is read without a check.
DecodedChar decode_utf8_at(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char lead = p[0];
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t code;
  char32_t smallest;
  // Leads 0xC0 and 0xC1 fall to the else branch, since they could only begin overlong two-byte
  // forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return {kNotACharacter, 1};
  }
  if (text.size() < length) return {kNotACharacter, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(p[i])) return {kNotACharacter, 1};
    code = (code << 6) | (p[i] & 0x3F);
  }
  // Rejects overlong forms, such as E0 80 80 decoding to 0, which is below the 0x800 minimum. Also
  // rejects values past U+10FFFF and UTF-16 surrogates.
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return {kNotACharacter, 1};
  }
  return {code, length};
}

DecodedChar decode_utf8_last(std::string_view text) {
  // A character is at most four bytes: back up over at most three
  // continuation bytes and accept the lead only if it spans exactly the tail.
  std::size_t start = text.size() - 1;
  // The scan stops at the fourth byte from the end, so a longer run of continuation bytes ends in
  // a failed decode.
  const std::size_t earliest = text.size() >= 4 ? text.size() - 4 : 0;
  while (start > earliest &&
         is_continuation(static_cast<unsigned char>(text[start]))) {
    --start;
  }
  DecodedChar last = decode_utf8_at(text.substr(start));
  // A valid character that ends before the text does is refused. For example, in "A\x80" the
  // decode yields 'A' of length 1, which does not reach the end.
  if (last.code != kNotACharacter && start + last.length == text.size()) return last;
  return {kNotACharacter, 1};
}

bool is_valid_utf8(std::string_view text) {
  return kerval::utf8_valid_prefix(text) == text.size();
}

std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    DecodedChar c = decode_utf8_at(text);
    if (!is_unicode_white_space(c.code)) break;
    text.remove_prefix(c.length);
  }
  while (!text.empty()) {
    DecodedChar c = decode_utf8_last(text);
    if (!is_unicode_white_space(c.code)) break;
    text.remove_suffix(c.length);
  }
  return text;
}

std::string lowercase_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace vesk
