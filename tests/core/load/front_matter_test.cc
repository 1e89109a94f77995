#include "core/load/front_matter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vesk {
namespace {

TEST(FrontMatter, SplitsAtTheFirstLineOfItsOwn) {
  struct Row {
    std::string_view text;
    std::string_view yaml;
    std::string_view body;
  };
  const Row rows[] = {
      {"---\ntitle: x\n---\nhello\n", "title: x\n", "hello"},
      {"---\r\ntitle: x\r\n---\r\nhello\r\n", "title: x\r\n", "hello"},
      // Trailing blanks after the closing marker; no line break after it.
      {"---\ntitle: x\n--- \t\nhello", "title: x\n", "hello"},
      {"---\ntitle: x\n---", "title: x\n", ""},
      {"---\ntitle: x\n---\r", "title: x\n", ""},
      // A marker inside a value or on an indented line does not close.
      {"---\ntitle: a---b\n---\nrest", "title: a---b\n", "rest"},
      {"---\ntext: |\n  ---\n  more\n---\nbody", "text: |\n  ---\n  more\n", "body"},
      // The front text keeps its end: a "|+" scalar keeps its blank lines.
      {"---\nnote: |+\n  x\n\n---\nb", "note: |+\n  x\n\n", "b"},
      // Four dashes: the opening marker, then the front text's first dash.
      {"----\n- a\n---\n", "-\n- a\n", ""},
      // Text on the opening line belongs to the front text.
      {"--- a: 1\n---\nb", "a: 1\n", "b"},
      // The body is trimmed at both ends, Unicode White_Space included.
      {"---\na: 1\n---\n\u00A0 body \u3000\n", "a: 1\n", "body"},
      // A "----" line is not a closing line; the next "---" is.
      {"---\na: 1\n----\n---\nb", "a: 1\n----\n", "b"},
  };
  for (const Row& row : rows) {
    std::optional<FrontMatterParts> parts = split_front_matter_text(row.text);
    ASSERT_TRUE(parts.has_value()) << row.text;
    EXPECT_EQ(parts->yaml, row.yaml) << row.text;
    EXPECT_EQ(parts->body, row.body) << row.text;
  }
}

TEST(FrontMatter, NothingWithoutBothMarkersAndSomethingBetween) {
  const std::string_view rows[] = {
      "",
      "--",
      "# Title\n---\na: 1\n---\n",
      "\xEF\xBB\xBF---\na: 1\n---\n",  // a byte-order mark is not white space
      "---\na: 1\n",                   // never closed
      "---\na: 1 ---\n",               // the marker is not on a line of its own
      "------\n",                      // the opening line never closes
      "---\n\n  \t\n---\nbody",        // only white space between the markers
      "---\n---\n",
  };
  for (std::string_view text : rows) {
    EXPECT_FALSE(split_front_matter_text(text).has_value()) << text;
  }
}

TEST(FrontMatter, LeadingWhiteSpaceIsSkippedUpToTheFirstOtherCharacter) {
  EXPECT_EQ(skip_leading_white_space(" \t\r\n\u2028\u3000---\n"), "---\n");
  EXPECT_EQ(skip_leading_white_space("\xEF\xBB\xBF---"), "\xEF\xBB\xBF---");
  EXPECT_EQ(skip_leading_white_space(" \n "), "");
}

}  // namespace
}  // namespace vesk
