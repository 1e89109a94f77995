// Lines and columns of byte offsets, as an editor counts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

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

// The finder counts on from the offset asked before: whatever the order of
// the offsets (rising, the same again, falling back, past the end, between a
// CR and its LF), it finds what a count from the start finds.
TEST(TextPlace, FinderAgreesWithACountFromTheStart) {
  const std::string_view texts[] = {
      "a: 1\nb: 2\r\nc: \xc3\xa9\rd: x\n\n  e: \xf0\x9f\x98\x80\r\n",
      "{k: 1, k: 2, k: 3}",
      "\r\r\n\n",
  };
  for (const std::string_view text : texts) {
    const uint64_t size = text.size();
    const std::vector<uint64_t> orders[] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 30, 40},
        {5, 5, 2, 9, size, 3, size + 4, 0, 7},
        {size, size - 1, size / 2, 1, size / 2 + 1},
    };
    for (const std::vector<uint64_t>& offsets : orders) {
      TextPlaceFinder finder(text);
      for (const uint64_t offset : offsets) {
        const TextPlace found = finder.at(offset);
        const TextPlace counted = text_place_at(text, offset);
        EXPECT_EQ(found.line, counted.line) << text << " @" << offset;
        EXPECT_EQ(found.column, counted.column) << text << " @" << offset;
      }
    }
  }
}

}  // namespace
}  // namespace vesk
