// The end of a line: a line feed or a carriage return, whichever comes first.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/source/line_break.h"

namespace vesk {
namespace {

TEST(FindLineBreak, FirstFeedOrCarriageReturnFromEveryOffset) {
  // Every offset of texts with each kind of break, in both orders, none,
  // and breaks at the ends: the same answer as a byte-by-byte search.
  const std::string_view texts[] = {
      "",
      "abc",
      "a: 1\nb: 2\n",
      "a: 1\r\nb: 2\r\n",
      "a\rb\nc",
      "a\nb\rc",
      "\r",
      "\n\n",
      "x # long comment text that runs past one vector's width of bytes\r\n",
      std::string_view("a\0b\nc", 5),
  };
  for (std::string_view text : texts) {
    for (size_t from = 0; from <= text.size() + 1; ++from) {
      SCOPED_TRACE(std::string(text) + " from " + std::to_string(from));
      EXPECT_EQ(find_line_break(text, from), text.find_first_of("\r\n", from));
    }
  }
}

}  // namespace
}  // namespace vesk
