#include "core/source/merge_key_spots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {
namespace {

// What the spots answer is what reading the range's own bytes answers, for
// every range of texts with merge keys at several columns, after a dash
// or ":", overlapping ("<<<"), inside scalars and comments, after a
// byte-order mark, and with "?" keys.
TEST(MergeKeySpots, AnswerAsAReadOfTheRangeDoes) {
  const std::string_view texts[] = {
      "a: 1\n<<: *b\nc:\n  <<: *d\n  e: 1\n",
      "- <<: *x\n  k: v\n- a: '<<'  # <<\n",
      "m:\n  <<<: 1\n  x: <<<<\n: <<: q\n",
      "\xEF\xBB\xBF<<: *a\nb: ?x\n? <<\n: 1\n",
      "k: [<<, {<<: *a}]\n\t<<: 1\n-\t<<: 2\n",
      "no merge here?\n",
  };
  for (std::string_view text : texts) {
    SCOPED_TRACE(std::string(text));
    const MergeKeySpots spots(text);
    for (uint64_t start = 0; start <= text.size(); ++start) {
      for (uint64_t end = start; end <= text.size(); ++end) {
        const std::string_view own = text.substr(start, end - start);
        ASSERT_EQ(spots.merge_key_in(start, end), own.find("<<") != std::string_view::npos)
            << start << ".." << end;
        ASSERT_EQ(spots.question_mark_in(start, end), own.find('?') != std::string_view::npos)
            << start << ".." << end;
        for (uint64_t column = 0; column < 4; ++column) {
          bool found = false;
          for (size_t at = own.find("<<"); at != std::string_view::npos && !found;
               at = own.find("<<", at + 2)) {
            found = entry_column_on_line(text, start + at) == std::optional<uint64_t>(column);
          }
          ASSERT_EQ(spots.merge_key_at_column(start, end, column), found)
              << start << ".." << end << " column " << column;
        }
      }
    }
  }
}

// The column a "<<" opens an entry at, read back from it on its line.
TEST(MergeKeySpots, EntryColumnOnLine) {
  struct Case {
    std::string_view text;
    std::optional<uint64_t> column;  // of the last "<<" in the text
  };
  const Case cases[] = {
      {"<<: *a\n", 0},
      {"a:\n  <<: *a\n", 2},
      {"- - <<: *a\n", 4},
      {"x\n: <<: *a\n", 2},
      {"\xEF\xBB\xBF<<: *a\n", 0},
      {"\xEF\xBB\xBF  <<: *a\n", 2},
      {"-\t<<: *a\n", 2},
      {"a: <<\n", std::nullopt},
      {"k: [{<<: *a}, {<<: *b}]\n", std::nullopt},
      {"# <<: *a\n", std::nullopt},
      {"-<<: *a\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const uint64_t at = c.text.rfind("<<");
    EXPECT_EQ(entry_column_on_line(c.text, at), c.column) << c.text;
    const MergeKeySpots spots(c.text);
    EXPECT_EQ(spots.merge_key_at_column(0, c.text.size(), c.column.value_or(99)),
              c.column.has_value())
        << c.text;
  }
}

}  // namespace
}  // namespace vesk
