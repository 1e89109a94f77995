// Comment events: their final placement, runs of comments after an
// indicator, and comments scanned before a failure.
#include <gtest/gtest.h>

#include <string>

#include "parser_test_util.h"

namespace kerval::testing {
namespace {

struct CommentCase {
  const char* input;
  const char* events;
};

TEST(ParserComment, Placement) {
  const CommentCase cases[] = {
      {"# a\nk: v", "+STR #L: a +DOC +MAP =VAL :k =VAL :v -MAP -DOC -STR"},
      {"# a\n\nk: v", "+STR #D: a +DOC +MAP =VAL :k =VAL :v -MAP -DOC -STR"},
      {"v\n# a", "+STR +DOC =VAL :v #S: a -DOC -STR"},
      // The mapping's end is placed on the line after the comment.
      {"k: v\n# a", "+STR +DOC +MAP =VAL :k =VAL :v #L: a -MAP -DOC -STR"},
      {"k: v # a\n", "+STR +DOC +MAP =VAL :k =VAL :v #T: a -MAP -DOC -STR"},
      {"# a\n# b\nk: v", "+STR #L: a #L: b +DOC +MAP =VAL :k =VAL :v -MAP -DOC -STR"},
      {"#", "+STR #S: -STR"},
  };
  for (const CommentCase& c : cases) {
    ParseDump d = parse_both(c.input);
    EXPECT_FALSE(d.failure) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.joined(), c.events) << "input: " << c.input;
  }
}

std::string comment_lines(int count, const char* indent) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(indent) + "# c" + std::to_string(i) + "\n";
  return out;
}

std::string expected_comments(int count, char first_placement) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += ' ';
    out += std::string("#") + (i == 0 ? first_placement : 'L') + ": c" + std::to_string(i);
  }
  return out;
}

// Up to 32 comments are looked past; longer runs load too, taking the path
// of an entry that holds a node.
TEST(ParserComment, LongRunsAfterIndicators) {
  for (int count : {1, 32, 33, 40}) {
    SCOPED_TRACE(count);
    ParseDump d = parse_both("-\n" + comment_lines(count, "  ") + "  x");
    ASSERT_FALSE(d.failure) << failure_text(d);
    EXPECT_EQ(d.body(), "+SEQ " + expected_comments(count, 'L') + " =VAL :x -SEQ");

    d = parse_both("k: v\nold:\n" + comment_lines(count, "  ") + "new: 1");
    ASSERT_FALSE(d.failure) << failure_text(d);
    std::string comments = expected_comments(count, 'L');
    if (count <= 32) {
      EXPECT_EQ(d.body(),
                "+MAP =VAL :k =VAL :v =VAL :old =VAL : " + comments + " =VAL :new =VAL :1 -MAP");
    } else {
      EXPECT_EQ(d.body(),
                "+MAP =VAL :k =VAL :v =VAL :old " + comments + " =VAL : =VAL :new =VAL :1 -MAP");
    }
  }
}

// A failure met while placing a comment is not lost: the parse fails as
// it would without the comment.
TEST(ParserComment, FailuresSurviveLookAhead) {
  const char* pairs[][2] = {
      {"k:\n# c\n\tv", "k:\n\tv"},
      {"- \n  # c\n  [a", "- \n  [a"},
      {"k: # c\n  # d\n  'open", "k: \n  'open"},
      {"[a, # c\n  @]", "[a,\n  @]"},
  };
  for (const auto& pair : pairs) expect_fails_as_without_comment(pair[0], pair[1]);
}

TEST(ParserComment, CommentsBeforeAFailureComeOutFirst) {
  ParseDump d = parse_both("# c\n@x");
  ASSERT_TRUE(d.failure);
  EXPECT_EQ(d.failure->kind, ParseFailureKind::UnexpectedCharacter);
  EXPECT_EQ(d.joined(), "+STR #D: c");
}

TEST(ParserComment, CommentSpanAndText) {
  ParseDump d = parse_both("# top\nkey: v # side\n");
  const Event& top = d.events[1];
  ASSERT_EQ(top.kind, EventKind::Comment);
  EXPECT_EQ(top.value(), " top");
  EXPECT_EQ(top.span.start.char_index, 0u);
  EXPECT_EQ(top.span.end.char_index, 5u);
  EXPECT_FALSE(top.span.key_column);
}

}  // namespace
}  // namespace kerval::testing

namespace kerval::testing {
namespace {

// A line's trailing comment is read in the pass of the lines around it.
// The lines after it come out as after any comment; a plain value the
// comment cut short still may not go on, more indented, on the next line,
// and a quoted value with no blank before the '#' still fails.
TEST(ParserComment, TrailingCommentsInRunsOfLines) {
  const CommentCase cases[] = {
      {"a: 1 # one\nb: 2  # two\nc: 3\n",
       "+MAP =VAL :a =VAL :1 #T: one =VAL :b =VAL :2 #T: two =VAL :c =VAL :3 -MAP"},
      {"- a # x\n- b c # y\n- d\n", "+SEQ =VAL :a #T: x =VAL :b c #T: y =VAL :d -SEQ"},
      {"m:\n  k: v # c\n  l: 'q'  # d\nn: 1 # e\n# own\no: 2\n",
       "+MAP =VAL :m +MAP =VAL :k =VAL :v #T: c =VAL :l =VAL 'q #T: d -MAP =VAL :n =VAL :1 "
       "#T: e #L: own =VAL :o =VAL :2 -MAP"},
      {"m:\n  k: v # c\n\n  l: w\n", "+MAP =VAL :m +MAP =VAL :k =VAL :v #T: c =VAL :l =VAL :w -MAP -MAP"},
      {"a: 1 # c\n  # d\nb: 2\n", "+MAP =VAL :a =VAL :1 #T: c #L: d =VAL :b =VAL :2 -MAP"},
  };
  for (const CommentCase& c : cases) {
    ParseDump d = parse_both(c.input);
    EXPECT_FALSE(d.failure) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.body(), c.events) << "input: " << c.input;
  }
  const struct {
    const char* input;
    ParseFailureKind kind;
    uint64_t line, column;
  } failures[] = {
      {"a: 1\nb: x # c\n  d\n", ParseFailureKind::CommentInterceptsMultilineText, 2, 5},
      {"m:\n  a: 1\n  b: x # c\n    d\n", ParseFailureKind::CommentInterceptsMultilineText, 3, 7},
      {"- a\n- b # c\n  d\n", ParseFailureKind::CommentInterceptsMultilineText, 2, 4},
  };
  for (const auto& f : failures) {
    ParseDump d = parse_both(f.input);
    ASSERT_TRUE(d.failure) << f.input << " gave " << d.joined();
    EXPECT_EQ(d.failure->kind, f.kind) << f.input << ": " << failure_text(d);
    EXPECT_EQ(d.failure->position.line, f.line) << f.input;
    EXPECT_EQ(d.failure->position.column, f.column) << f.input;
  }
}

}  // namespace
}  // namespace kerval::testing
