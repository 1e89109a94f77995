// The stream and document frame: stream events, documents with and without
// markers, directives, and what the parser keeps per document.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "parser_test_util.h"

namespace kerval::testing {
namespace {

struct FrameCase {
  const char* input;
  const char* events;
};

TEST(ParserStream, DocumentFrames) {
  const FrameCase cases[] = {
      {"", "+STR -STR"},
      {"# one\n# two\n", "+STR #L: one #S: two -STR"},
      {"a\n...\n...\nb", "+STR +DOC =VAL :a -DOC ... +DOC =VAL :b -DOC -STR"},
      {"...\n...\na", "+STR +DOC =VAL :a -DOC -STR"},
      {"--- \n", "+STR +DOC --- =VAL : -DOC -STR"},
      {"---\n---\n", "+STR +DOC --- =VAL : -DOC +DOC --- =VAL : -DOC -STR"},
      {"--- a\n...", "+STR +DOC --- =VAL :a -DOC ... -STR"},
      {"a\n--- b", "+STR +DOC =VAL :a -DOC +DOC --- =VAL :b -DOC -STR"},
      {"k: v\n...\n%YAML 1.2\n--- b",
       "+STR +DOC +MAP =VAL :k =VAL :v -MAP -DOC ... +DOC --- =VAL :b -DOC -STR"},
      {"%FOO bar\n--- x", "+STR +DOC --- =VAL :x -DOC -STR"},
      {"%TAG !e! a:\n%TAG !f! b:\n--- !e!x 1", "+STR +DOC --- =VAL <a:x> :1 -DOC -STR"},
      // A %TAG declaration lasts one document.
      {"%TAG !! x:\n--- !!a 1\n--- !!a 2",
       "+STR +DOC --- =VAL <x:a> :1 -DOC +DOC --- =VAL <tag:yaml.org,2002:a> :2 -DOC -STR"},
      // A comment among the directives does not end them.
      {"%YAML 1.2\n# c\n%TAG !e! a:\n--- !e!x", "+STR #L: c +DOC --- =VAL <a:x> : -DOC -STR"},
      // Comments after a skipped "..." open no document unless content follows.
      {"...\n# c\n", "+STR #S: c -STR"},
      {"...\n# c\n--- x", "+STR #L: c +DOC --- =VAL :x -DOC -STR"},
      {"...\n# c\n# d\n...\n", "+STR #L: c #L: d -STR"},
      {"...\n# c\nx", "+STR +DOC #L: c =VAL :x -DOC -STR"},
  };
  for (const FrameCase& c : cases) {
    ParseDump d = parse_both(c.input);
    EXPECT_FALSE(d.failure) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.joined(), c.events) << "input: " << c.input;
  }
}

struct FailureCase {
  const char* input;
  ParseFailureKind kind;
  uint64_t line;
  uint64_t column;
};

TEST(ParserStream, DirectiveAndDocumentFailures) {
  const FailureCase cases[] = {
      {"k: v\n%YAML 1.2\n--- b", ParseFailureKind::MissingDocumentEndBeforeDirective, 2, 0},
      {"%YAML 2.0\n--- x", ParseFailureKind::UnsupportedMajorVersion, 1, 0},
      {"%YAML 1.2\n%YAML 1.2\n---", ParseFailureKind::DuplicateVersionDirective, 2, 0},
      {"%YAML 2.0\n%YAML 1.2\n---", ParseFailureKind::UnsupportedMajorVersion, 1, 0},
      {"%YAML 1.2\nfoo", ParseFailureKind::MissingDocumentStart, 2, 0},
      {"%YAML 1.2", ParseFailureKind::MissingDocumentStart, 2, 0},
      {"%TAG !e! a:\n%TAG !e! b:\n---", ParseFailureKind::DuplicateTagDirective, 2, 0},
      {"%TAG !e! a:\n--- !e!x 1\n--- !e!y 2", ParseFailureKind::UndeclaredTagHandle, 3, 4},
      {"%YAML 1.2\n# c\n%YAML 1.2\n---", ParseFailureKind::DuplicateVersionDirective, 3, 0},
      {"&a x\n--- *a", ParseFailureKind::UnknownAnchor, 2, 4},
      // Directives need "---"; a "..." there is not skipped, comment or not.
      {"%YAML 1.2\n...\n--- x", ParseFailureKind::MissingDocumentStart, 2, 0},
      {"%YAML 1.2\n# c\n...\n--- x", ParseFailureKind::MissingDocumentStart, 3, 0},
      {"%TAG !e! a:\n# c\n...\n--- !e!x", ParseFailureKind::MissingDocumentStart, 3, 0},
  };
  for (const FailureCase& c : cases) {
    ParseDump d = parse_both(c.input);
    ASSERT_TRUE(d.failure) << "input: " << c.input << " gave " << d.joined();
    EXPECT_EQ(d.failure->kind, c.kind) << c.input << ": " << failure_text(d);
    EXPECT_EQ(d.failure->position.line, c.line) << c.input;
    EXPECT_EQ(d.failure->position.column, c.column) << c.input;
  }
}

TEST(ParserStream, VersionAndMarkersOnDocumentEvents) {
  struct {
    const char* input;
    std::optional<YamlVersion> version;
  } cases[] = {
      {"%YAML 1.1\n--- x", YamlVersion{1, 1}},
      {"%YAML 1.9\n--- x", YamlVersion{1, 9}},
      {"--- x", std::nullopt},
      {"x", std::nullopt},
  };
  for (const auto& c : cases) {
    ParseDump d = parse_both(c.input);
    ASSERT_FALSE(d.failure) << c.input;
    ASSERT_EQ(d.events[1].kind, EventKind::DocumentStart);
    EXPECT_EQ(d.events[1].version, c.version) << c.input;
  }
}

TEST(ParserStream, StreamEndRepeatsZeroWidth) {
  TextParser parser("a: b\n");
  Expected<Event> e = parser.pull_event();
  while (e.ok() && e->kind != EventKind::StreamEnd) e = parser.pull_event();
  ASSERT_TRUE(e.ok());
  for (int i = 0; i < 3; ++i) {
    Expected<Event> again = parser.pull_event();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->kind, EventKind::StreamEnd);
    EXPECT_EQ(again->span.start, again->span.end);
    EXPECT_EQ(again->span.start.line, 2u);
  }
  EXPECT_EQ(parser.state(), ParserState::End);
  EXPECT_EQ(parser.state_stack_depth(), 0u);
}

TEST(ParserStream, SpansOfEventsWithoutTokens) {
  // "--- \n": the empty root and the implicit end sit at the end of "---".
  ParseDump d = parse_both("--- \n");
  ASSERT_EQ(d.joined(), "+STR +DOC --- =VAL : -DOC -STR");
  EXPECT_EQ(d.events[2].span.start.char_index, 3u);
  EXPECT_EQ(d.events[2].span.end.char_index, 3u);
  EXPECT_EQ(d.events[3].span.start.char_index, 3u);
  EXPECT_EQ(d.events[3].span.end.char_index, 3u);
  EXPECT_FALSE(d.events[3].marker);

  // "a\n--- b": the first document ends right after "a".
  d = parse_both("a\n--- b");
  ASSERT_EQ(d.events[3].kind, EventKind::DocumentEnd);
  EXPECT_EQ(d.events[3].span.start.char_index, 1u);
  EXPECT_EQ(d.events[3].span.end.char_index, 1u);

  // An explicit end spans its "...".
  d = parse_both("--- a\n...");
  ASSERT_EQ(d.events[3].kind, EventKind::DocumentEnd);
  EXPECT_TRUE(d.events[3].marker);
  EXPECT_EQ(d.events[3].span.start.char_index, 6u);
  EXPECT_EQ(d.events[3].span.end.char_index, 9u);
  EXPECT_EQ(d.events[3].span.start.byte_offset, 6u);
}

TEST(ParserStream, UnmarkedEdgesSitAtTheEndOfTheEventBefore) {
  // An unmarked document end, and the node of a document with nothing in
  // it, stand where the event before them ended, whatever step made that
  // event: the end of a root collection of each kind, a root scalar, a
  // node of properties only, a document's start, or a comment.
  const char* const inputs[] = {
      "a: 1\n",          "- a\n- b\n--- x",   "[a, b]\n",          "{a: b} \n",
      "v\n# a",           "--- # c\n",          "--- !t\n",          "&a\n...\n",
      "k: [x] # c\n",     "a:\n  b:\n    - c\n# d\n", "--- \"q\"\n--- |\n  t\n",
      "%YAML 1.2\n# c\n---\n# d\n", "? a\n: b\n", "- [a, {b: c}]\n# e\n# f\n",
  };
  for (const char* input : inputs) {
    ParseDump d = parse_both(input);
    ASSERT_FALSE(d.failure) << input;
    for (size_t i = 1; i < d.events.size(); ++i) {
      const Event& e = d.events[i];
      const bool unmarked_end = e.kind == EventKind::DocumentEnd && !e.marker;
      const bool empty_root = e.kind == EventKind::Scalar && e.empty_node && !e.tag &&
                              e.anchor_id == 0 && i + 1 < d.events.size() &&
                              d.events[i + 1].kind == EventKind::DocumentEnd;
      if (!unmarked_end && !empty_root) continue;
      EXPECT_EQ(e.span.start, d.events[i - 1].span.end) << input << " event " << i;
      EXPECT_EQ(e.span.end, d.events[i - 1].span.end) << input << " event " << i;
    }
  }
}

TEST(ParserStream, BareDocumentAfterCommentSpansTheComment) {
  ParseDump d = parse_both("...\n# c\nx");
  ASSERT_EQ(d.events[1].kind, EventKind::DocumentStart);
  EXPECT_FALSE(d.events[1].marker);
  EXPECT_EQ(d.events[1].span.start.char_index, 4u);
  EXPECT_EQ(d.events[1].span.end, d.events[2].span.end);
}

// Comments after a skipped "..." are looked past to see whether a bare
// document follows, but only up to a full run: a long commented-out block
// there loads and is never held in memory as a whole.
TEST(ParserStream, LongCommentBlocksAfterDocumentEnd) {
  for (size_t count : {size_t{32}, size_t{33}, size_t{40}, size_t{5000}}) {
    SCOPED_TRACE(count);
    std::string comments;
    std::string expected;
    for (size_t i = 0; i < count; ++i) {
      comments += "# c" + std::to_string(i) + "\n";
      expected += " #L: c" + std::to_string(i);
    }
    ParseDump d = parse_both("...\n" + comments + "b");
    ASSERT_FALSE(d.failure) << failure_text(d);
    const std::string first = "+STR";
    if (count <= kMaxCommentRun) {
      EXPECT_EQ(d.joined(), first + " +DOC" + expected + " =VAL :b -DOC -STR");
    } else {
      EXPECT_EQ(d.joined(), first + expected + " +DOC =VAL :b -DOC -STR");
    }

    d = parse_both("...\n" + comments + "--- b");
    ASSERT_FALSE(d.failure) << failure_text(d);
    EXPECT_EQ(d.joined(), first + expected + " +DOC --- =VAL :b -DOC -STR");

    d = parse_both("...\n" + comments);
    ASSERT_FALSE(d.failure) << failure_text(d);
    std::string tail = expected;
    tail[tail.rfind("#L") + 1] = 'S';
    EXPECT_EQ(d.joined(), first + tail + " -STR");
  }
}

TEST(ParserStream, KeyColumnsReachKeyEventsOnly) {
  ParseDump d = parse_both("a: 1\nb: 2");
  ASSERT_EQ(d.body(), "+MAP =VAL :a =VAL :1 =VAL :b =VAL :2 -MAP");
  EXPECT_EQ(d.find("=VAL :a")->span.key_column, 0u);
  EXPECT_EQ(d.find("=VAL :b")->span.key_column, 0u);
  EXPECT_FALSE(d.find("=VAL :1")->span.key_column);
  EXPECT_FALSE(d.find("=VAL :2")->span.key_column);
  EXPECT_FALSE(d.find("+MAP")->span.key_column);

  d = parse_both("x:\n  a: 1\n  b: 2");
  EXPECT_EQ(d.find("=VAL :x")->span.key_column, 0u);
  EXPECT_EQ(d.find("=VAL :a")->span.key_column, 2u);
  EXPECT_EQ(d.find("=VAL :b")->span.key_column, 2u);
  EXPECT_FALSE(d.find("+MAP")->span.key_column);
}

TEST(ParserStream, CommentEventsFollowTheInput) {
  // No '#' at all: comment events are off over a whole text.
  TextParser plain("a: b");
  EXPECT_FALSE(plain.comment_events());
  // A '#' inside a quoted scalar turns them on but makes no comment.
  ParseDump d = parse_both("a: 'x # y'");
  EXPECT_EQ(d.body(), "+MAP =VAL :a =VAL 'x # y -MAP");
  // A stream always has them on.
  StreamParser ring(std::make_unique<StringBlockSource>("a"));
  EXPECT_TRUE(ring.comment_events());
}

TEST(ParserStream, WholeTextScalarsBorrowFromTheInput) {
  std::string text = "key: value # note\n";
  TextParser parser(text);
  bool saw_value = false;
  bool saw_comment = false;
  for (Expected<Event> e = parser.pull_event(); e.ok() && e->kind != EventKind::StreamEnd;
       e = parser.pull_event()) {
    if (e->kind == EventKind::Scalar && e->value() == "value") {
      saw_value = true;
      EXPECT_TRUE(e->text.is_borrowed());
      EXPECT_EQ(e->value().data(), text.data() + 5);
    }
    if (e->kind == EventKind::Comment) {
      saw_comment = true;
      EXPECT_TRUE(e->text.is_borrowed());
      EXPECT_EQ(e->value(), " note");
    }
  }
  EXPECT_TRUE(saw_value);
  EXPECT_TRUE(saw_comment);
}

// Texts a stream hands out may view the window's bytes; the events keep
// them valid and unchanged however many blocks are read after them. All
// events of a stream read in small blocks are kept to the end and then
// compared with the whole text's (values, quoted values, keys, comments,
// texts cut by block edges or not).
TEST(ParserStream, KeptTextsOutliveLaterBlocks) {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    text += "key" + n + ": value" + n + " # note " + n + "\n";
    text += "q" + n + ": \"quoted " + n + "\"\n";
    text += "# own line " + n + "\n";
    text += "list" + n + ":\n- " + n + "\n";
  }
  TextParser whole(text);
  std::vector<Event> expected;
  for (;;) {
    Expected<Event> e = whole.pull_event();
    ASSERT_TRUE(e.ok());
    expected.push_back(std::move(*e));
    if (expected.back().kind == EventKind::StreamEnd) break;
  }
  for (const size_t block_size : {size_t{5}, size_t{16}, size_t{64}, size_t{1000}}) {
    SCOPED_TRACE("blocks of " + std::to_string(block_size) + " bytes");
    StreamParser stream(std::make_unique<StringBlockSource>(text, block_size));
    std::vector<Event> kept;
    for (;;) {
      Expected<Event> e = stream.pull_event();
      ASSERT_TRUE(e.ok());
      kept.push_back(std::move(*e));
      if (kept.back().kind == EventKind::StreamEnd) break;
    }
    ASSERT_EQ(kept.size(), expected.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].kind, expected[i].kind) << "event " << i;
      EXPECT_EQ(kept[i].value(), expected[i].value()) << "event " << i;
    }
  }
}

}  // namespace
}  // namespace kerval::testing

namespace kerval::testing {
namespace {

// Both inputs hand out the same events before the same failure. A '-'
// where a mapping's key or value is expected opens a sequence on its own;
// the streaming input, whose comment events are always on, used to look
// past comments first and fail before the SequenceStart came out.
TEST(ParserStream, BothInputsAgreeUpToTheFailure) {
  const struct {
    const char* input;
    const char* events;
  } cases[] = {
      {":\n-\x01", "+STR|+DOC|+MAP|=VAL :|+SEQ"},
      {"a:\n- b\x01", "+STR|+DOC|+MAP|=VAL :a|+SEQ"},
      {"? a\n:\n-\x01", "+STR|+DOC|+MAP|=VAL :a|+SEQ"},
      {"a:\n  - b\x01", "+STR|+DOC|+MAP|=VAL :a|+SEQ"},
  };
  for (const auto& c : cases) {
    std::string input = c.input;
    std::replace(input.begin(), input.end(), '\x01', '\0');
    const ParseDump whole = parse_both(input);
    std::string events;
    for (const std::string& line : whole.lines) events += (events.empty() ? "" : "|") + line;
    EXPECT_EQ(events, c.events) << "input: " << c.input;
    EXPECT_TRUE(whole.failure.has_value()) << "input: " << c.input;
  }
}

// Block lines `key: value` are read in one step over the window of the
// current block; a block edge anywhere in or near such a line (in the key,
// at the ':', in the spaces, in the value, at the line break or the next
// line's indentation) leaves the rest to the general loop. Every block size
// up to a few lines puts the edge at each of those places.
TEST(ParserStream, KeyValueLinesAgreeAtEveryBlockEdge) {
  const std::string text =
      "server:\n"
      "  host: db-01.example.org\n"
      "  port: 5432\n"
      "  name: two words here\n"
      "  path: /a:b\n"
      "  note: x # trailing\n"
      "  list:\n"
      "  - item: 1\n"
      "    next: value:with:colons\n"
      "  deep:\n"
      "    deeper: v\n"
      "  back: \"q\"\n"
      "  flow: {a: b}\n"
      "  tail:   spaced\n"
      "  wrapped: first line\n"
      "    goes on\n"
      "  bad: \x01\n"
      "last: end";
  for (size_t block_size = 1; block_size <= 96; ++block_size) {
    SCOPED_TRACE("blocks of " + std::to_string(block_size) + " bytes");
    parse_both(text, block_size);
    parse_both(text.substr(0, text.find("  bad:")), block_size);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace kerval::testing
