// The two character inputs and the character helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kerval/chars.h"
#include "kerval/input.h"
#include "kerval/parser.h"
#include "kerval/stream_input.h"

namespace kerval {
namespace {

StreamInput ring(std::string text) { return StreamInput(std::make_unique<StringBlockSource>(std::move(text))); }

TEST(TextInput, EmptyTextReadsNul) {
  TextInput in("");
  EXPECT_EQ(in.peek(), 0u);
  EXPECT_TRUE(in.is_exhausted());
  EXPECT_EQ(in.consumed_bytes(), 0u);
  in.advance();
  EXPECT_EQ(in.consumed_bytes(), 0u);
}

TEST(TextInput, DecodesAndSlicesOnCharacterBoundaries) {
  TextInput in("\xC3\xA9x\xF0\x9F\x98\x80");  // é x 😀
  EXPECT_EQ(in.peek(), 0xE9u);
  EXPECT_EQ(in.peek_at(1), U'x');
  EXPECT_EQ(in.peek_at(2), 0x1F600u);
  EXPECT_EQ(in.peek_at(3), 0u);
  in.advance();
  EXPECT_EQ(in.consumed_bytes(), 2u);
  EXPECT_EQ(in.slice_text(0, 3), std::optional<std::string_view>("\xC3\xA9x"));
  EXPECT_EQ(in.slice_text(1, 3), std::nullopt);  // inside é
  EXPECT_EQ(in.slice_text(3, 2), std::nullopt);
  EXPECT_EQ(in.slice_text(0, 99), std::nullopt);
}

TEST(TextInput, DocumentMarkers) {
  for (const char* yes : {"---", "--- x", "...\n", "---\t"}) {
    EXPECT_TRUE(TextInput(yes).is_document_marker()) << yes;
    StreamInput r = ring(yes);
    EXPECT_TRUE(r.is_document_marker()) << yes;
  }
  for (const char* no : {"--", "----", "---x", "-- -"}) {
    EXPECT_FALSE(TextInput(no).is_document_marker()) << no;
    StreamInput r = ring(no);
    EXPECT_FALSE(r.is_document_marker()) << no;
  }
}

TEST(TextInput, NonBlankRunStopsAtBomAndKeepsNel) {
  std::string out;
  TextInput a("ab\xEF\xBB\xBF" "c");
  EXPECT_EQ(a.take_nonblank_run(out), 2u);
  EXPECT_EQ(out, "ab");
  out.clear();
  TextInput b("a\xC2\x85" "b c");
  EXPECT_EQ(b.take_nonblank_run(out), 3u);
  EXPECT_EQ(out, "a\xC2\x85" "b");
  out.clear();
  StreamInput r = ring("ab\xEF\xBB\xBF" "c");
  EXPECT_EQ(r.take_nonblank_run(out), 2u);
  EXPECT_EQ(out, "ab");
}

TEST(TextInput, PlainRunMeasure) {
  struct Row {
    const char* text;
    bool flow;
    uint64_t bytes;
    uint64_t chars;
  };
  const Row rows[] = {
      {"a:b c", false, 3, 3}, {"a: b", false, 1, 1},  {"a:", false, 1, 1},
      {"a,b", false, 3, 3},   {"a,b", true, 1, 1},    {"a:[", true, 1, 1},
      {"a:\xC3\xA9", true, 4, 3},
  };
  for (const Row& r : rows) {
    TextInput in(r.text);
    TextInput::Run run = in.text_measure_plain_run(r.flow);
    EXPECT_EQ(run.bytes, r.bytes) << r.text << " flow=" << r.flow;
    EXPECT_EQ(run.chars, r.chars) << r.text << " flow=" << r.flow;
  }
}

TEST(TextInput, SkipBlanksAndComment) {
  TextInput a("\t # c\nx");
  TextInput::BlankSkip s = a.text_skip_blanks_and_comment(true);
  EXPECT_EQ(s.count, 5u);
  EXPECT_TRUE(s.saw_tab);
  EXPECT_TRUE(s.saw_space);
  EXPECT_EQ(a.peek(), U'\n');

  TextInput b("# c");
  s = b.text_skip_blanks_and_comment(true);
  EXPECT_TRUE(s.comment_without_blank);
  EXPECT_EQ(b.consumed_bytes(), 0u);

  TextInput c("\t# c");  // spaces only: the tab is not skipped
  s = c.text_skip_blanks_and_comment(false);
  EXPECT_EQ(s.count, 0u);
  EXPECT_FALSE(s.comment_without_blank);

  TextInput d("  # c");
  EXPECT_EQ(d.text_skip_blanks_and_comment(false).count, 5u);
}

TEST(StreamInput, FillersAfterTheEnd) {
  StreamInput r = ring("ab");
  r.look_ahead(4);
  EXPECT_EQ(r.peek(), U'a');
  EXPECT_EQ(r.peek_at(1), U'b');
  EXPECT_EQ(r.peek_at(2), 0u);
  r.advance();
  r.advance();
  EXPECT_TRUE(r.is_exhausted());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.peek_at(static_cast<uint64_t>(i)), 0u);
  r.advance();
  EXPECT_TRUE(r.is_exhausted());
  EXPECT_EQ(r.consumed_bytes(), std::nullopt);
}

TEST(StreamInput, EmptySourceIsExhaustedAfterFirstLook) {
  StreamInput r = ring("");
  r.look_ahead(1);
  EXPECT_TRUE(r.is_exhausted());
  EXPECT_EQ(r.peek(), 0u);
}

// Characters of every UTF-8 length, decoded with the text's own decoder.
std::vector<char32_t> decoded(std::string_view text) {
  std::vector<char32_t> out;
  TextInput in(text);
  while (!in.is_exhausted()) {
    out.push_back(in.peek());
    in.advance();
  }
  return out;
}

TEST(StreamInput, LookAheadAcrossBlockEdges) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += i % 4 == 0 ? "\xC3\xA9" : i % 4 == 1 ? "\xE2\x98\x83" : i % 4 == 2 ? "\xF0\x9D\x84\x9E" : "x";
  const std::vector<char32_t> chars = decoded(text);
  for (size_t block_size : {1, 2, 3, 5, 7, 64, 65536}) {
    SCOPED_TRACE(block_size);
    StreamInput r(std::make_unique<StringBlockSource>(text, block_size));
    r.look_ahead(16);
    for (size_t i = 0; i < chars.size(); ++i) {
      for (uint64_t k : {0, 1, 7, 15}) {
        ASSERT_EQ(r.peek_at(k), i + k < chars.size() ? chars[i + k] : 0u) << i << "+" << k;
      }
      ASSERT_FALSE(r.is_exhausted());
      r.advance();
    }
    EXPECT_TRUE(r.is_exhausted());
  }
}

// The source is read exactly as far as the peeks reach, never ahead of
// them: a failing source's failure is met at the same character whatever
// its block size, and a slow source (a pipe) is not waited on for
// characters nothing has looked at yet.
TEST(StreamInput, ReadsOnlyAsFarAsThePeeks) {
  auto owned = std::make_unique<StringBlockSource>("abcdef\xC3\xA9", 1);
  const StringBlockSource& source = *owned;
  StreamInput r(std::move(owned));
  r.look_ahead(3);
  EXPECT_EQ(source.blocks(), 0u);  // only noted
  EXPECT_EQ(r.peek_at(2), U'c');
  EXPECT_EQ(source.blocks(), 3u);
  for (int i = 0; i < 3; ++i) r.advance();
  EXPECT_EQ(source.blocks(), 3u);  // "abc" moved over, nothing more looked at
  EXPECT_EQ(r.peek(), U'd');
  EXPECT_EQ(source.blocks(), 4u);
  r.advance();
  r.advance();  // "e" is read to be moved over
  EXPECT_EQ(source.blocks(), 5u);
  EXPECT_EQ(r.peek_at(1), U'\u00e9');  // "f", then "é" as one block
  EXPECT_EQ(source.blocks(), 7u);
  r.advance();
  r.advance();
  EXPECT_FALSE(r.source_ended());
  EXPECT_TRUE(r.is_exhausted());  // asking reads the empty block: the stream is over
  EXPECT_EQ(source.blocks(), 8u);
  EXPECT_TRUE(r.source_ended());
  EXPECT_EQ(r.peek_at(3), 0u);
  EXPECT_EQ(source.blocks(), 8u);

  // Whether the look-ahead holds the last character handed over: with
  // larger blocks, only near the block's end.
  StreamInput w(std::make_unique<StringBlockSource>("abcdef", 4));
  w.look_ahead(2);
  EXPECT_EQ(w.peek_at(1), U'b');
  EXPECT_FALSE(w.window_holds_last_char());
  w.advance();
  EXPECT_FALSE(w.window_holds_last_char());
  w.advance();
  EXPECT_TRUE(w.window_holds_last_char());  // "cd" in view, "d" the last one
}

// The bulk runs over the window take what the whole-text input measures
// over the whole text, wherever the block edges fall; the cursor then
// stands on the character that ended the run.
TEST(StreamInput, BulkRunsMatchTheWholeTextOverAnyBlocks) {
  enum Kind { kPlain, kFlowPlain, kQuoted, kSingleQuoted, kLine, kToBreak };
  struct Row {
    Kind kind;
    std::string text;
  };
  const std::vector<Row> rows = {
      {kPlain, "abc def"},
      {kPlain, "a:b c"},
      {kPlain, "key: value"},
      {kPlain, std::string(70, 'k') + ":" + std::string(70, 'v') + ": x"},
      {kPlain, "caf\xC3\xA9\xE2\x98\x83\xF0\x9D\x84\x9E:\xC3\xA9 z"},
      {kPlain, "ctl\x01" "del\x7F" "end\n"},
      {kPlain, "a,b]c"},
      {kFlowPlain, "a,b]c"},
      {kFlowPlain, "a:[b"},
      {kFlowPlain, "a:b, c"},
      {kPlain, std::string(200, 'x')},
      {kQuoted, "abc\\n\""},
      {kQuoted, "ab\xC3\xA9" "c d\""},
      {kSingleQuoted, "it''s'"},
      {kSingleQuoted, std::string(100, 'q') + "\\'"},
      {kLine, " comment \xE2\x98\x83 text\r\nnext"},
      {kLine, "ends at a control\x02"},
      {kToBreak, "  block line\t\x01 \xC3\xA9\nnext"},
      {kToBreak, std::string(150, 'b')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    TextInput whole(row.text);
    TextInput::Run expected;
    switch (row.kind) {
      case kPlain: expected = whole.text_measure_plain_run(false); break;
      case kFlowPlain: expected = whole.text_measure_plain_run(true); break;
      case kQuoted: expected = whole.text_measure_quoted_run(false); break;
      case kSingleQuoted: expected = whole.text_measure_quoted_run(true); break;
      case kLine: {
        TextInput moving(row.text);
        expected.chars = moving.text_take_line_run();
        expected.bytes = *moving.consumed_bytes();
        break;
      }
      case kToBreak: expected = whole.text_measure_to_break(); break;
    }
    const std::string taken = row.text.substr(0, expected.bytes);
    const char32_t next = TextInput(std::string_view(row.text).substr(expected.bytes)).peek();
    for (size_t block_size : {1, 2, 3, 4, 5, 7, 16, 65536}) {
      SCOPED_TRACE(block_size);
      StreamInput r(std::make_unique<StringBlockSource>(row.text, block_size));
      std::string out = "<";
      bool printable = true;
      uint64_t chars = 0;
      switch (row.kind) {
        case kPlain: chars = r.take_plain_run(false, out, printable); break;
        case kFlowPlain: chars = r.take_plain_run(true, out, printable); break;
        case kQuoted: chars = r.take_quoted_run(false, out); break;
        case kSingleQuoted: chars = r.take_quoted_run(true, out); break;
        case kLine: chars = r.take_line_run(out); break;
        case kToBreak: chars = r.take_to_break(out); break;
      }
      EXPECT_EQ(out, "<" + taken);
      EXPECT_EQ(chars, expected.chars);
      // Only plain runs report whether they are printable.
      if (row.kind == kPlain || row.kind == kFlowPlain) {
        EXPECT_EQ(printable, expected.printable);
      }
      r.look_ahead(1);
      EXPECT_EQ(r.peek(), next);
    }
  }
}

// A long token does not widen the window: its text is collected as it is
// read, and the window holds one block and the look-ahead.
TEST(StreamInput, WindowStaysWithinABlockAndTheLookAhead) {
  const std::string scalar(1 << 20, 's');
  StreamParser parser(std::make_unique<StringBlockSource>("k: " + scalar + "\n", 4096));
  for (;;) {
    Expected<Event> event = parser.pull_event();
    ASSERT_TRUE(event.ok());
    if (event->kind == EventKind::Scalar && event->value().size() > 1) {
      EXPECT_EQ(event->value(), scalar);
    }
    if (event->kind == EventKind::StreamEnd) break;
  }
  EXPECT_LE(parser.scanner().input().window_capacity(), 4096u + 4 * StreamInput::kMaxLookAhead);
}

TEST(Chars, FindNonPrintable) {
  EXPECT_EQ(find_non_printable("abc"), kNoCharacter);
  EXPECT_EQ(find_non_printable("a\x7F" "b"), 0x7Fu);
  EXPECT_EQ(find_non_printable("a\xEF\xBF\xBE"), 0xFFFEu);  // U+FFFE
  std::string forty(40, 'x');
  forty[35] = '\x01';
  EXPECT_EQ(find_non_printable(forty), 1u);
  std::string clean = std::string(40, 'y') + "\t\n\r\xC2\x85";
  EXPECT_EQ(find_non_printable(clean), kNoCharacter);
  std::string late_del = std::string(33, 'z') + "\xC3\xA9" + std::string(10, 'z') + "\x7F";
  EXPECT_EQ(find_non_printable(late_del), 0x7Fu);
}

TEST(Chars, Utf8ValidPrefixStopsAtTheFirstBadByte) {
  struct Row {
    std::string text;
    size_t valid;
  };
  const std::vector<Row> rows = {
      {"", 0},
      {"plain ascii text, longer than a word", 36},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 14},  // 2-, 3- and 4-byte forms
      {"\xF4\x8F\xBF\xBF", 4},                        // U+10FFFF
      {"ab\x80", 2},                                    // stray continuation byte
      {"ab\xC3", 2},                                    // cut short by the end
      {"ab\xE2\x82", 2},
      {"ab\xC0\xAF", 2},                                // overlong '/'
      {"ab\xE0\x80\xAF", 2},
      {"ab\xF0\x80\x80\xAF", 2},
      {"ab\xED\xA0\x80", 2},                            // surrogate U+D800
      {"ab\xF4\x90\x80\x80", 2},                        // past U+10FFFF
      {"ab\xF5\x80\x80\x80", 2},
      {"ab\xC3(", 2},                                   // lead without its continuation
      {std::string(20, 'x') + "\xFF" + std::string(20, 'y'), 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(utf8_valid_prefix(row.text), row.valid);
  }
}

TEST(Chars, Utf8StopTellsABadSequenceFromOneCutShort) {
  struct Row {
    std::string text;
    size_t valid;
    size_t bad_bytes;
  };
  const std::vector<Row> rows = {
      {"all well", 8, 0},
      {"\xFF", 0, 1},                 // no lead byte
      {"a: \xC3", 3, 0},              // cut short by the end
      {"a\xE2\x28\xA1", 1, 1},        // the second byte fails
      {"\xF0\x90\x80" "A", 0, 3},      // the fourth byte fails
      {"x\xED\xA0\x80", 1, 1},        // a surrogate: its second byte is out of range
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Utf8Stop stop = find_utf8_stop(row.text);
    EXPECT_EQ(stop.valid, row.valid);
    EXPECT_EQ(stop.bad_bytes, row.bad_bytes);
  }
}

// The ASCII stretches are passed many bytes at a time: a bad byte or a
// character of several bytes is found wherever it stands relative to those
// widths, and the text after a good one is checked too.
TEST(Chars, Utf8PrefixFindsBadBytesAtEveryOffset) {
  for (size_t at = 0; at < 72; ++at) {
    SCOPED_TRACE(at);
    std::string bad(80, 'x');
    bad[at] = '\xFF';
    EXPECT_EQ(utf8_valid_prefix(bad), at);
    std::string good_then_bad(80, 'y');
    good_then_bad.replace(at, 2, "\xC3\xA9");
    EXPECT_EQ(utf8_valid_prefix(good_then_bad), 80u);
    good_then_bad += std::string(at, 'z') + "\x80";
    EXPECT_EQ(utf8_valid_prefix(good_then_bad), 80 + at);
  }
}

TEST(StreamInput, StringSourceEndsAtTheFirstBadByte) {
  StreamInput in = ring("ab\xC3");
  in.look_ahead(4);
  EXPECT_EQ(in.peek(), U'a');
  EXPECT_EQ(in.peek_at(1), U'b');
  EXPECT_EQ(in.peek_at(2), 0u);
}

}  // namespace
}  // namespace kerval
