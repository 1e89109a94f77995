// Flow collections: sequences, mappings, single-pair mappings inside flow
// sequences, empty keys and values, and comments inside brackets.
#include <gtest/gtest.h>

#include <string>

#include "parser_test_util.h"

namespace kerval::testing {
namespace {

struct FlowCase {
  const char* input;
  const char* body;
};

TEST(ParserFlow, CollectionEvents) {
  const FlowCase cases[] = {
      {"[]", "+SEQ [] -SEQ"},
      {"{}", "+MAP {} -MAP"},
      {"[a, [b], {c: d}]", "+SEQ [] =VAL :a +SEQ [] =VAL :b -SEQ +MAP {} =VAL :c =VAL :d -MAP -SEQ"},
      {"[a, ]", "+SEQ [] =VAL :a -SEQ"},
      {"{a: 1, }", "+MAP {} =VAL :a =VAL :1 -MAP"},
      {"[a: b, c]", "+SEQ [] +MAP {} =VAL :a =VAL :b -MAP =VAL :c -SEQ"},
      {"[a: ]", "+SEQ [] +MAP {} =VAL :a =VAL : -MAP -SEQ"},
      {"[? a : b]", "+SEQ [] +MAP {} =VAL :a =VAL :b -MAP -SEQ"},
      {"[? a]", "+SEQ [] +MAP {} =VAL :a =VAL : -MAP -SEQ"},
      {"[? : b]", "+SEQ [] +MAP {} =VAL : =VAL :b -MAP -SEQ"},
      {"[? a, b]", "+SEQ [] +MAP {} =VAL :a =VAL : -MAP =VAL :b -SEQ"},
      {"{a, b: c}", "+MAP {} =VAL :a =VAL : =VAL :b =VAL :c -MAP"},
      {"{: v}", "+MAP {} =VAL : =VAL :v -MAP"},
      {"{a: }", "+MAP {} =VAL :a =VAL : -MAP"},
      {"{? a}", "+MAP {} =VAL :a =VAL : -MAP"},
      {"k: [&a x, *a]", "+MAP =VAL :k +SEQ [] =VAL &a :x =ALI *a -SEQ -MAP"},
  };
  for (const FlowCase& c : cases) {
    ParseDump d = parse_both(c.input);
    EXPECT_FALSE(d.failure) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.body(), c.body) << "input: " << c.input;
  }
}

TEST(ParserFlow, CommentsInsideBrackets) {
  const FlowCase cases[] = {
      {"[a, # c\nb]", "+SEQ [] =VAL :a #T: c =VAL :b -SEQ"},
      {"{a: # c\nb}", "+MAP {} =VAL :a #T: c =VAL :b -MAP"},
      {"{a: # c\n}", "+MAP {} =VAL :a =VAL : #T: c -MAP"},
      {"{a: # c\n  # d\n  b}", "+MAP {} =VAL :a #T: c #L: d =VAL :b -MAP"},
      {"{? # c\n  a: b}", "+MAP {} #T: c =VAL :a =VAL :b -MAP"},
      {"[? a : # c\n  b]", "+SEQ [] +MAP {} =VAL :a #T: c =VAL :b -MAP -SEQ"},
      {"[ # c\n  a]", "+SEQ [] #T: c =VAL :a -SEQ"},
      // A quoted key's ':' may follow it at once on a later line; comment
      // lines between count as blank lines (they made it a failure).
      {"{\"a\"\n# c\n :b}", "+MAP {} =VAL \"a #L: c =VAL :b -MAP"},
      {"{'a' # c\n# d\n\n :b}", "+MAP {} =VAL 'a #T: c #D: d =VAL :b -MAP"},
  };
  for (const FlowCase& c : cases) {
    ParseDump d = parse_both(c.input);
    EXPECT_FALSE(d.failure) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.body(), c.body) << "input: " << c.input;
  }
}

TEST(ParserFlow, PairSpansDifferByForm) {
  // The ':' form takes the scanner's bracket tokens; the '?' form spans the
  // '?' and ends zero-width at the ']'.
  ParseDump colon = parse_both("[a: b]");
  ParseDump question = parse_both("[? a : b]");
  ASSERT_EQ(colon.body(), question.body());
  const Event* q_start = question.find("+MAP {}");
  const Event* q_end = question.find("-MAP");
  EXPECT_EQ(q_start->span.start.char_index, 1u);
  EXPECT_EQ(q_start->span.end.char_index, 2u);
  EXPECT_EQ(q_end->span.start, q_end->span.end);
  EXPECT_EQ(q_end->span.start.char_index, 8u);
  const Event* c_start = colon.find("+MAP {}");
  EXPECT_EQ(c_start->span.start, c_start->span.end);
  EXPECT_EQ(c_start->span.start.char_index, 1u);
}

TEST(ParserFlow, EmptyValueTakesTheColonSpan) {
  // A one-line plain key travels in its Key token; the ':' it stands for
  // is found again from the key's end, however many blanks lie between,
  // on the first entry and on a later one.
  const struct {
    const char* input;
    size_t key;                   // index of the key's event
    uint64_t key_start, key_end;  // its characters
    uint64_t colon;               // where the empty value stands
    uint64_t colon_byte;
  } cases[] = {
      {"{a: }", 3, 1, 2, 2, 2},
      {"{abc   : }", 3, 1, 4, 7, 7},
      {"{x: 1, \xC3\xA9k  : }", 5, 7, 9, 11, 12},
      {"m: {a: 1, bb : }\n", 7, 10, 12, 13, 13},
  };
  for (const auto& c : cases) {
    ParseDump d = parse_both(c.input);
    ASSERT_FALSE(d.failure) << c.input << ": " << failure_text(d);
    ASSERT_GT(d.events.size(), c.key + 1) << c.input;
    const Event& key = d.events[c.key];
    const Event& value = d.events[c.key + 1];
    EXPECT_EQ(key.span.start.char_index, c.key_start) << c.input;
    EXPECT_EQ(key.span.end.char_index, c.key_end) << c.input;
    // Flow keys get no key column.
    EXPECT_FALSE(key.span.key_column) << c.input;
    ASSERT_TRUE(value.empty_node) << c.input;
    EXPECT_EQ(value.span.start.char_index, c.colon) << c.input;
    EXPECT_EQ(value.span.start.byte_offset, c.colon_byte) << c.input;
  }
}

TEST(ParserFlow, QuotedEntriesNextToTheirIndicators) {
  // Quoted entries closed right before a ',' or a closing bracket, first
  // or later in their collection, beside the ones that take the long way
  // (blanks, escapes, doubled apostrophes, a ':' after them): the same
  // events and places whichever way each is read.
  const FlowCase cases[] = {
      {"k: [\"python\", '-m', \"\"]\nnext: 1\n",
       "+MAP =VAL :k +SEQ [] =VAL \"python =VAL '-m =VAL \" -SEQ =VAL :next =VAL :1 -MAP"},
      {"[\"a\",\"b\" , 'c''d', \"e\\\"f\", 'g h']",
       "+SEQ [] =VAL \"a =VAL \"b =VAL 'c'd =VAL \"e\"f =VAL 'g h -SEQ"},
      {"{\"a\": 1, 'b':2, c: \"d\"}", "+MAP {} =VAL \"a =VAL :1 =VAL 'b =VAL :2 =VAL :c =VAL \"d -MAP"},
      {"- [x, [\"y\"], {\"z\": ''}]",
       "+SEQ +SEQ [] =VAL :x +SEQ [] =VAL \"y -SEQ +MAP {} =VAL \"z =VAL ' -MAP -SEQ -SEQ"},
  };
  for (const FlowCase& c : cases) {
    ParseDump d = parse_both(c.input);
    EXPECT_FALSE(d.failure) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.body(), c.body) << "input: " << c.input;
  }
  // The spans take in the quotes, and nothing after them.
  ParseDump d = parse_both("k: [\"py\", '', \"m\"]\n");
  ASSERT_FALSE(d.failure) << failure_text(d);
  const struct {
    const char* line;
    uint64_t start, end;
  } spans[] = {{"=VAL \"py", 4, 8}, {"=VAL '", 10, 12}, {"=VAL \"m", 14, 17}};
  for (const auto& s : spans) {
    const Event* e = d.find(s.line);
    ASSERT_NE(e, nullptr) << s.line << " in " << d.joined();
    EXPECT_EQ(e->span.start.char_index, s.start) << s.line;
    EXPECT_EQ(e->span.end.char_index, s.end) << s.line;
    EXPECT_EQ(e->span.end.byte_offset, s.end) << s.line;
  }
}

TEST(ParserFlow, FlowFailures) {
  struct {
    const char* input;
    ParseFailureKind kind;
    uint64_t column;
  } cases[] = {
      {"[a,,b]", ParseFailureKind::EofInImplicitFlowMapping, 3},
      {"[,a]", ParseFailureKind::EofInImplicitFlowMapping, 1},
      {"{a: 1,,}", ParseFailureKind::EofInImplicitFlowMapping, 6},
      {"[a [b]]", ParseFailureKind::MissingFlowSequenceSeparator, 3},
      {"{a: b [c]}", ParseFailureKind::MissingFlowMappingSeparator, 6},
      {"[a", ParseFailureKind::UnclosedBracket, 0},
  };
  for (const auto& c : cases) {
    ParseDump d = parse_both(c.input);
    ASSERT_TRUE(d.failure) << c.input << " gave " << d.joined();
    EXPECT_EQ(d.failure->kind, c.kind) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.failure->position.column, c.column) << c.input;
  }
}

TEST(ParserFlow, NestingTo255Levels) {
  std::string text = std::string(255, '[') + std::string(255, ']');
  ParseDump d = parse_both(text);
  ASSERT_FALSE(d.failure) << failure_text(d);
  size_t starts = 0;
  size_t ends = 0;
  for (const std::string& line : d.lines) {
    starts += line == "+SEQ []";
    ends += line == "-SEQ";
  }
  EXPECT_EQ(starts, 255u);
  EXPECT_EQ(ends, 255u);
}

}  // namespace
}  // namespace kerval::testing
