// The two character inputs and the character helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kerval/chars.h"
#include "kerval/input.h"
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

TEST(StreamInput, LongTextThroughTheRing) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
  StreamInput r = ring(text);
  r.look_ahead(16);
  for (size_t i = 0; i < text.size(); ++i) {
    ASSERT_EQ(r.peek(), static_cast<char32_t>(text[i]));
    ASSERT_EQ(r.peek_at(15), i + 15 < text.size() ? static_cast<char32_t>(text[i + 15]) : 0u);
    r.advance();
  }
  EXPECT_TRUE(r.is_exhausted());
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

TEST(StreamInput, StringSourceEndsAtTheFirstBadByte) {
  StreamInput in = ring("ab\xC3");
  in.look_ahead(4);
  EXPECT_EQ(in.peek(), U'a');
  EXPECT_EQ(in.peek_at(1), U'b');
  EXPECT_EQ(in.peek_at(2), 0u);
}

}  // namespace
}  // namespace kerval
