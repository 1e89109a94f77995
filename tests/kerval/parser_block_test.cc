// Block collections: sequences, mappings, sequences without indentation,
// empty entries and the comments between an indicator and its node.
#include <gtest/gtest.h>

#include <string>

#include "parser_test_util.h"

namespace kerval::testing {
namespace {

struct BlockCase {
  const char* input;
  const char* body;
};

TEST(ParserBlock, CollectionEvents) {
  const BlockCase cases[] = {
      {"- a\n- b", "+SEQ =VAL :a =VAL :b -SEQ"},
      {"-\n- b", "+SEQ =VAL : =VAL :b -SEQ"},
      {"- ", "+SEQ =VAL : -SEQ"},
      {"- - a\n  - b\n- c", "+SEQ +SEQ =VAL :a =VAL :b -SEQ =VAL :c -SEQ"},
      {"key:\n- a\n- b", "+MAP =VAL :key +SEQ =VAL :a =VAL :b -SEQ -MAP"},
      {"a:\n- x\nb: y", "+MAP =VAL :a +SEQ =VAL :x -SEQ =VAL :b =VAL :y -MAP"},
      {"a:\n-\n- y\nb: z", "+MAP =VAL :a +SEQ =VAL : =VAL :y -SEQ =VAL :b =VAL :z -MAP"},
      {"key:", "+MAP =VAL :key =VAL : -MAP"},
      {"? a", "+MAP =VAL :a =VAL : -MAP"},
      {": v", "+MAP =VAL : =VAL :v -MAP"},
      {"? - a\n: b", "+MAP +SEQ =VAL :a -SEQ =VAL :b -MAP"},
      {"a:\n  x: 1\nb: 2", "+MAP =VAL :a +MAP =VAL :x =VAL :1 -MAP =VAL :b =VAL :2 -MAP"},
      {"- a: 1\n  b: 2\n- c", "+SEQ +MAP =VAL :a =VAL :1 =VAL :b =VAL :2 -MAP =VAL :c -SEQ"},
      {"a: |\n  x\nb: >-\n  y\n", "+MAP =VAL :a =VAL |x\\n =VAL :b =VAL >y -MAP"},
  };
  for (const BlockCase& c : cases) {
    ParseDump d = parse_both(c.input);
    EXPECT_FALSE(d.failure) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.body(), c.body) << "input: " << c.input;
  }
}

TEST(ParserBlock, CommentsAroundEntries) {
  const BlockCase cases[] = {
      // The item after the comment is empty: the empty item comes first.
      {"-\n  # c\n- b", "+SEQ =VAL : #L: c =VAL :b -SEQ"},
      {"- # c\n  a", "+SEQ #T: c =VAL :a -SEQ"},
      {"- # a\n- y", "+SEQ =VAL : #T: a =VAL :y -SEQ"},
      {"k: # c1\n  # c2\n  v", "+MAP =VAL :k #T: c1 #L: c2 =VAL :v -MAP"},
      {"k:\n  # a\n  # b\nx: 1", "+MAP =VAL :k =VAL : #L: a #L: b =VAL :x =VAL :1 -MAP"},
      {"k: # c\n", "+MAP =VAL :k =VAL : #T: c -MAP"},
      {"? # c\n  a\n: b", "+MAP #T: c =VAL :a =VAL :b -MAP"},
      // Sequences without indentation: the start comes before the comments.
      {"k:\n- # c\n  a", "+MAP =VAL :k +SEQ #T: c =VAL :a -SEQ -MAP"},
      {"k:\n- # c\n- a", "+MAP =VAL :k +SEQ =VAL : #T: c =VAL :a -SEQ -MAP"},
      {"k:\n- a\n- # c\nl: 1", "+MAP =VAL :k +SEQ =VAL :a =VAL : #T: c -SEQ =VAL :l =VAL :1 -MAP"},
  };
  for (const BlockCase& c : cases) {
    ParseDump d = parse_both(c.input);
    EXPECT_FALSE(d.failure) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.body(), c.body) << "input: " << c.input;
  }
}

TEST(ParserBlock, EmptyEntrySpans) {
  // An empty item takes the span of its '-' token (zero-width after the
  // '-' and its blanks), an empty value that of its ':'.
  ParseDump d = parse_both("-\n- b");
  const Event& item = d.events[3];
  ASSERT_TRUE(item.empty_node);
  EXPECT_EQ(item.span.start.char_index, 1u);
  EXPECT_EQ(item.span.end.char_index, 1u);

  d = parse_both("key:");
  const Event& value = d.events[4];
  ASSERT_TRUE(value.empty_node);
  EXPECT_EQ(value.span.start.char_index, 3u);
  EXPECT_FALSE(value.span.key_column);

  // A ':' without a key: an empty key, zero-width at the ':', no key column.
  d = parse_both(": v");
  const Event& key = d.events[3];
  ASSERT_TRUE(key.empty_node);
  EXPECT_EQ(key.span.start, key.span.end);
  EXPECT_EQ(key.span.start.char_index, 0u);
  EXPECT_FALSE(key.span.key_column);

  // "? a": the value is zero-width at the mapping's end.
  d = parse_both("? a");
  ASSERT_EQ(d.body(), "+MAP =VAL :a =VAL : -MAP");
  EXPECT_EQ(d.events[4].span.start, d.events[4].span.end);
  EXPECT_EQ(d.events[4].span.start, d.events[5].span.start);
}

TEST(ParserBlock, CollectionEndSpans) {
  // The sequence without indentation ends at the mapping's BlockEnd, which
  // only the mapping consumes: both end events share its span.
  ParseDump d = parse_both("key:\n- a\n- b");
  const Event* seq_end = d.find("-SEQ");
  const Event* map_end = d.find("-MAP");
  ASSERT_NE(seq_end, nullptr);
  ASSERT_NE(map_end, nullptr);
  EXPECT_EQ(seq_end->span, map_end->span);
  const Event* seq_start = d.find("+SEQ");
  EXPECT_EQ(seq_start->span.start.char_index, 7u);  // the first '-' token
  EXPECT_FALSE(seq_start->flow);

  // Ended by the next key instead, it ends zero-width where that key
  // begins, whatever the key's length, and the key keeps its own span.
  const char* const ended_by_keys[][2] = {
      {"key:\n- a\nnext: b", "=VAL :next"},
      {"key:\n- a\nn: b", "=VAL :n"},
      {"- k:\n  - a\n  nx  : b", "=VAL :nx"},
  };
  for (const auto& [text, key] : ended_by_keys) {
    SCOPED_TRACE(text);
    d = parse_both(text);
    const Event* end = d.find("-SEQ");
    const Event* next = d.find(key);
    ASSERT_NE(end, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(end->span.start, end->span.end);
    EXPECT_EQ(end->span.start, next->span.start);
    EXPECT_EQ(next->span.end.char_index - next->span.start.char_index, next->value().size());
  }
}

TEST(ParserBlock, EmptyValueSpansAfterKeysOfEveryLength) {
  // An empty value stands zero-width at its ':', wherever the blanks
  // between the key and the ':' put it, on a key line of its own or not.
  struct Row {
    const char* text;
    const char* key;
    uint64_t colon;  // character index of the ':'
  };
  const Row rows[] = {
      {"ab: # c\nd: e", "=VAL :ab", 2},
      {"ab  : # c\nd: e", "=VAL :ab", 4},
      {"x: 1\nab \t : # c\nd: e", "=VAL :ab", 10},
      {"x: 1\nab:\nd: e", "=VAL :ab", 7},
      {"- ab:\n  d: e", "=VAL :ab", 4},
      {"x:\n  ab:   # c\n  d: e", "=VAL :ab", 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ParseDump d = parse_both(row.text);
    ASSERT_FALSE(d.failure) << failure_text(d);
    size_t i = 0;
    while (i < d.lines.size() && d.lines[i] != row.key) ++i;
    size_t v = i + 1;
    while (v < d.events.size() && d.events[v].kind == EventKind::Comment) ++v;
    ASSERT_LT(v, d.events.size());
    const Event& value = d.events[v];
    ASSERT_TRUE(value.empty_node);
    EXPECT_EQ(value.span.start, value.span.end);
    EXPECT_EQ(value.span.start.char_index, row.colon);
    EXPECT_EQ(value.span.start.byte_offset, row.colon);
  }
}

TEST(ParserBlock, KeyColumnOfCollectionKey) {
  ParseDump d = parse_both("? - a\n: b");
  const Event* key = d.find("+SEQ");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->span.key_column, 0u);
  d = parse_both("a:\n  x: 1");
  EXPECT_EQ(d.find("=VAL :a")->span.key_column, 0u);
  EXPECT_EQ(d.find("=VAL :x")->span.key_column, 2u);
  // The key column survives comments between the key indicator and the key.
  d = parse_both("x:\n  ? # c\n    a\n  : b");
  EXPECT_EQ(d.find("=VAL :a")->span.key_column, 2u);
}

TEST(ParserBlock, KeyColumnOfKeyWithPropertiesGoesToTheKeyNotItsValue) {
  // Keys that are neither carried by their Key token nor plain scalars
  // right behind it: their column waits for the key's node, which may be
  // made in the very step that read the Key.
  struct KeyCase {
    const char* input;
    const char* key;
    uint64_t column;
    const char* value;
  };
  const KeyCase cases[] = {
      {"&a k: [x]", "=VAL &a :k", 0, "+SEQ []"},
      {"!!str k: {c: d}", "=VAL <tag:yaml.org,2002:str> :k", 0, "+MAP {}"},
      {"m:\n  &b k: [x]", "=VAL &b :k", 2, "+SEQ []"},
      {"&a x: 1\n*a : [y]", "=ALI *a", 0, "+SEQ []"},
      {"m:\n  &b k:\n    - x", "=VAL &b :k", 2, "+SEQ"},
      {"&a k: v", "=VAL &a :k", 0, "=VAL :v"},
  };
  for (const KeyCase& c : cases) {
    ParseDump d = parse_both(c.input);
    const Event* key = d.find(c.key);
    const Event* value = d.find(c.value);
    ASSERT_NE(key, nullptr) << c.input << ": " << d.joined();
    ASSERT_NE(value, nullptr) << c.input << ": " << d.joined();
    EXPECT_EQ(key->span.key_column, c.column) << c.input;
    EXPECT_FALSE(value->span.key_column) << c.input;
  }
}

TEST(ParserBlock, BlockScalarCarriesHeader) {
  ParseDump d = parse_both("k: |-\n  text\nl: >+\n  more\n");
  const Event* literal = d.find("=VAL |text");
  ASSERT_NE(literal, nullptr) << d.joined();
  EXPECT_EQ(literal->chomping, Chomping::Strip);
  ASSERT_TRUE(literal->block_indicator());
  EXPECT_EQ(literal->block_indicator()->column, 3u);
  EXPECT_EQ(literal->span.start.line, 2u);  // the span starts at the content
  const Event* folded = d.find("=VAL >more\\n");
  ASSERT_NE(folded, nullptr) << d.joined();
  EXPECT_EQ(folded->chomping, Chomping::Keep);
  ASSERT_TRUE(folded->block_indicator());
  EXPECT_EQ(folded->block_indicator()->line, 3u);
}

TEST(ParserBlock, BlockFailures) {
  struct {
    const char* input;
    ParseFailureKind kind;
    uint64_t line;
    uint64_t column;
  } cases[] = {
      {"- a\nb: c", ParseFailureKind::MissingBlockEntryIndicator, 2, 0},
      // At the '-' token, which starts past the '-' and its blank.
      {"a: b\n- c", ParseFailureKind::MissingBlockMappingKey, 2, 2},
  };
  for (const auto& c : cases) {
    ParseDump d = parse_both(c.input);
    ASSERT_TRUE(d.failure) << c.input << " gave " << d.joined();
    EXPECT_EQ(d.failure->kind, c.kind) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.failure->position.line, c.line) << c.input;
    EXPECT_EQ(d.failure->position.column, c.column) << c.input;
  }
}

TEST(ParserBlock, DeepNestingNeedsNoRecursion) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "- ";
  text += "x";
  ParseDump d = parse_text(text);
  ASSERT_FALSE(d.failure) << failure_text(d);
  size_t starts = 0;
  for (const std::string& line : d.lines) starts += line == "+SEQ";
  EXPECT_EQ(starts, 2000u);
}

}  // namespace
}  // namespace kerval::testing
