/*
 * Checks the UTF-8 and Unicode text helpers with table-driven tests: decoding one character at the
 * front or back of a byte string, trimming Unicode White_Space from both ends, and full versus
 * ASCII-only lowercasing. Rows are written as code points through the utf8 helper or as literal
 * bytes, and malformed bytes must be refused or passed through unchanged.
 */
#include "core/scalars/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kerval/chars.h"

namespace vesk {
namespace {

// Appends each code point in order as UTF-8, so tables can list code points instead of bytes; for
// example {0xE9, 'a'} gives three bytes.
std::string utf8(std::initializer_list<char32_t> codes) {
  std::string out;
  for (char32_t c : codes) kerval::append_utf8(out, c);
  return out;
}

TEST(DecodeUtf8, RefusesMalformedSequencesOneByteAtATime) {
  struct Row {
    std::string bytes;
    char32_t code;
    std::size_t length;
  };
  // Valid rows report their full byte length, while every malformed row expects kNotACharacter
  // with length 1, so a caller stepping by length resumes at the very next byte; the truncated
  // "\xE3\x81" row, for instance, consumes one byte, not two.
  const Row rows[] = {
      {"a", 'a', 1},
      {"\u00E9", 0xE9, 2},
      {"\u3042", 0x3042, 3},
      {"\U0001F600", 0x1F600, 4},
      {"\xC0\x80", kNotACharacter, 1},          // overlong NUL
      {"\xE0\x80\xAF", kNotACharacter, 1},      // overlong "/"
      {"\xED\xA0\x80", kNotACharacter, 1},      // surrogate
      {"\xF4\x90\x80\x80", kNotACharacter, 1},  // past U+10FFFF
      {"\xE3\x81", kNotACharacter, 1},          // truncated
      {"\x80", kNotACharacter, 1},              // lone continuation
      {"\xFF", kNotACharacter, 1},
  };
  for (const Row& row : rows) {
    DecodedChar c = decode_utf8_at(row.bytes);
    EXPECT_EQ(c.code, row.code) << row.bytes;
    EXPECT_EQ(c.length, row.length) << row.bytes;
    // Each valid row holds exactly one whole character, so is_valid_utf8 on the whole string must
    // agree with whether decoding produced a real code.
    EXPECT_EQ(is_valid_utf8(row.bytes), row.code != kNotACharacter) << row.bytes;
  }
  EXPECT_EQ(decode_utf8_last("x\u3042").code, 0x3042u);
  EXPECT_EQ(decode_utf8_last("x\xE3\x81").code, kNotACharacter);
  // Five continuation bytes with no lead byte must be refused when decoding backwards from the
  // end.
  EXPECT_EQ(decode_utf8_last("\x81\x81\x81\x81\x81").code, kNotACharacter);
}

TEST(TrimUnicodeWhiteSpace, RemovesEveryWhiteSpaceCharacterAtBothEnds) {
  const char32_t kWhite[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                             0xA0,   0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029,
                             0x202F, 0x205F, 0x3000};
  for (char32_t w : kWhite) {
    std::string text = utf8({w, 'a', w, 'b', w});
    // Both end copies of w are removed, but the one between 'a' and 'b' stays, since trimming
    // touches only the ends.
    EXPECT_EQ(trim_unicode_white_space(text), utf8({'a', w, 'b'})) << std::hex << uint32_t(w);
  }
  // Look-alikes that are not White_Space stay.
  for (char32_t keep : {char32_t(0x200B), char32_t(0xFEFF), char32_t(0x180E), char32_t(0x1F)}) {
    std::string text = utf8({keep, 'a', keep});
    EXPECT_EQ(trim_unicode_white_space(text), text) << std::hex << uint32_t(keep);
  }
  // A string made only of white space trims down to empty.
  EXPECT_EQ(trim_unicode_white_space(" \u3000 "), "");
  // A broken tail is not white space and is not read past.
  EXPECT_EQ(trim_unicode_white_space(" a\xE3\x80"), "a\xE3\x80");
}

TEST(LowercaseFull, UnicodeMappingsIncludingTheMultiCharacterOne) {
  struct Row {
    char32_t upper;
    std::vector<char32_t> lower;
  };
  const Row rows[] = {
      {0x41, {0x61}},       {0x5A, {0x7A}},       {0xC0, {0xE0}},       {0xD7, {0xD7}},
      {0xDE, {0xFE}},       {0xDF, {0xDF}},       {0x100, {0x101}},     {0x101, {0x101}},
      {0x12E, {0x12F}},     {0x130, {0x69, 0x307}}, {0x131, {0x131}},   {0x178, {0xFF}},
      {0x181, {0x253}},     {0x1C4, {0x1C6}},     {0x1C5, {0x1C6}},     {0x3A3, {0x3C3}},
      {0x3F4, {0x3B8}},     {0x400, {0x450}},     {0x410, {0x430}},     {0x13A0, {0xAB70}},
      {0x1C90, {0x10D0}},   {0x1E9E, {0xDF}},     {0x1F88, {0x1F80}},   {0x2126, {0x3C9}},
      {0x212A, {0x6B}},     {0x212B, {0xE5}},     {0x24B6, {0x24D0}},   {0x2C00, {0x2C30}},
      {0x2CF2, {0x2CF3}},   {0xA77D, {0x1D79}},   {0xFF21, {0xFF41}},   {0x10400, {0x10428}},
      {0x118A0, {0x118C0}}, {0x1E921, {0x1E943}},
  };
  for (const Row& row : rows) {
    std::string want;
    for (char32_t c : row.lower) kerval::append_utf8(want, c);
    // Each row lowercases one encoded code point; the row for 0x130 yields the two code points
    // 0x69 and 0x307, so the output can hold more characters than the input.
    EXPECT_EQ(lowercase_full(utf8({row.upper})), want) << std::hex << uint32_t(row.upper);
  }
  EXPECT_EQ(lowercase_full("ÉCOLE Straße ΑΒΓ"), "école straße αβγ");
  // The lone 0xFF byte and the truncated tail do not decode and are copied as they are, while the
  // ASCII letters around them are still lowered.
  EXPECT_EQ(lowercase_full("A\xFF" "B\xE3\x81"), "a\xFF" "b\xE3\x81");
  // lowercase_ascii lowers only A to Z, so the two-byte first letter keeps its case.
  EXPECT_EQ(lowercase_ascii("ÉCOLE"), "\u00C9cole");
}

}  // namespace
}  // namespace vesk
