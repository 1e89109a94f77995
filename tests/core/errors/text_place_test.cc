// Lines and columns of byte offsets, as an editor counts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "core/errors/text_place.h"

namespace vesk {
namespace {

TEST(TextPlace, CountsLinesAndCharacters) {
  struct Row {
    std::string_view text;
    uint64_t offset;
    uint64_t line;
    uint64_t column;
  };
  const Row rows[] = {
      {"abc", 0, 1, 1},
      {"abc", 2, 1, 3},
      {"a\nbc", 3, 2, 2},
      // CRLF ends one line, a lone CR ends one too.
      {"a\r\nb\rc", 3, 2, 1},
      {"a\r\nb\rc", 5, 3, 1},
      {"a\r\n", 2, 1, 3},  // between CR and LF: still the first line
      // A UTF-8 sequence is one column.
      {"\xc3\xa9\xc3\xa9x", 4, 1, 3},
      {"k: \xe2\x82\xac\n  \xf0\x9f\x98\x80 x", 13, 2, 4},
      // Past the end counts as the end.
      {"ab\n", 99, 2, 1},
  };
  for (const Row& row : rows) {
    const TextPlace place = text_place_at(row.text, row.offset);
    EXPECT_EQ(place.line, row.line) << row.text << " @" << row.offset;
    EXPECT_EQ(place.column, row.column) << row.text << " @" << row.offset;
  }
  EXPECT_EQ(describe_place({3, 14}), "line 3, column 14");
}

}  // namespace
}  // namespace vesk
