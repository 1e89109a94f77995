// Token streams of the scanner: structure, positions, texts and comments.
// Every row runs through both inputs and must give the same dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "suite_corpus.h"
#include "token_dump.h"

namespace kerval::testing {
namespace {

// Scans through both inputs, checks that they agree, returns the text scan.
ScanResult scan_both(const std::string& text) {
  ScanResult t = scan_text(text);
  ScanResult r = scan_ring(text);
  EXPECT_EQ(t.dump(), r.dump()) << "inputs disagree on: " << text;
  return t;
}

// A text and the value of the last scalar it scans to.
struct ValueRow {
  const char* text;
  std::string_view value;
};

// Every row scans without failure through both inputs, and its last scalar
// token holds the row's value.
void check_last_scalar_values(const std::vector<ValueRow>& rows) {
  for (const ValueRow& row : rows) {
    SCOPED_TRACE(row.text);
    ScanResult r = scan_both(row.text);
    ASSERT_EQ(failure_at(r), "ok");
    const Token* last = nullptr;
    for (const Token& t : r.tokens) {
      if (t.kind == TokenKind::Scalar) last = &t;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->value(), row.value);
  }
}

struct KindsRow {
  const char* text;
  const char* kinds;  // StreamStart/StreamEnd left out
};

void check_kinds(const std::vector<KindsRow>& rows) {
  for (const KindsRow& row : rows) {
    SCOPED_TRACE(row.text);
    ScanResult r = scan_both(row.text);
    EXPECT_EQ(failure_at(r), "ok");
    EXPECT_EQ(kinds(r), row.kinds);
  }
}

TEST(ScannerTokens, BlockStructure) {
  check_kinds({
      {"a: b", "BlockMappingStart Key Scalar(a) Value Scalar(b) BlockEnd"},
      {"a:\n  b: c",
       "BlockMappingStart Key Scalar(a) Value BlockMappingStart Key Scalar(b) Value Scalar(c) "
       "BlockEnd BlockEnd"},
      {"- a\n- b", "BlockSequenceStart BlockEntry Scalar(a) BlockEntry Scalar(b) BlockEnd"},
      {"- - a", "BlockSequenceStart BlockEntry BlockSequenceStart BlockEntry Scalar(a) BlockEnd "
                "BlockEnd"},
      {"? a\n: b", "BlockMappingStart Key Scalar(a) Value Scalar(b) BlockEnd"},
      {"key:\t\"v\"", "BlockMappingStart Key Scalar(key) Value Scalar(v) BlockEnd"},
      {"key:\t!t v", "BlockMappingStart Key Scalar(key) Value Tag Scalar(v) BlockEnd"},
      {"key: \tvalue", "BlockMappingStart Key Scalar(key) Value Scalar(value) BlockEnd"},
      {"a: 1\n[b]: 2",
       "BlockMappingStart Key Scalar(a) Value Scalar(1) Key FlowSequenceStart Scalar(b) "
       "FlowSequenceEnd Value Scalar(2) BlockEnd"},
      {"key: [\n]", "BlockMappingStart Key Scalar(key) Value FlowSequenceStart FlowSequenceEnd "
                    "BlockEnd"},
      {"k: [a,\n  b]", "BlockMappingStart Key Scalar(k) Value FlowSequenceStart Scalar(a) "
                       "FlowEntry Scalar(b) FlowSequenceEnd BlockEnd"},
  });
}

// A key and its ':' on one line are taken in one pass; the shapes around
// that path must give what the token-by-token path gives.
TEST(ScannerTokens, KeyAndColonOnOneLine) {
  check_kinds({
      {"a  : b", "BlockMappingStart Key Scalar(a) Value Scalar(b) BlockEnd"},
      {"a:", "BlockMappingStart Key Scalar(a) Value BlockEnd"},
      {"a:b: c", "BlockMappingStart Key Scalar(a:b) Value Scalar(c) BlockEnd"},
      {"a b:\n  c d: e",
       "BlockMappingStart Key Scalar(a b) Value BlockMappingStart Key Scalar(c d) Value "
       "Scalar(e) BlockEnd BlockEnd"},
      {"a:\n  b: 1\nc: 2",
       "BlockMappingStart Key Scalar(a) Value BlockMappingStart Key Scalar(b) Value Scalar(1) "
       "BlockEnd Key Scalar(c) Value Scalar(2) BlockEnd"},
      {"- a: 1\n  b: 2",
       "BlockSequenceStart BlockEntry BlockMappingStart Key Scalar(a) Value Scalar(1) Key "
       "Scalar(b) Value Scalar(2) BlockEnd BlockEnd"},
  });
  EXPECT_EQ(failure_at(scan_both("a: b: c")), "90@1:4");
  EXPECT_EQ(failure_at(scan_both("a\n  b: c")), "90@2:3");
}

// Over a whole text a plain scalar that ends on its own line is read in one
// step; the shapes around that path must come out as the general loop (the
// streaming input's path) makes them, ends of spans included.
TEST(ScannerTokens, OneLinePlainScalarsMatchTheGeneralLoop) {
  const char* texts[] = {
      "a:\n  b: 1\n  c: 2\nd: 3\n",
      "a:\n  b: x\n   y\n  c: 2",         // the value goes on, more indented
      "a:\n  b: x\n\n  c: 2",             // a blank line after the value
      "a:\n  b: x\n  # c\n  d: 2",        // a comment line after the value
      "a:\n  b: x\n#c\nd: 2",
      "a:\n  b: x\r\n  c: 2",             // CRLF
      "a:\n  b: x\n",                     // the text ends after the break
      "a:\n  b: x\n\tc: 2",               // a tab where the indentation was
      "a:\n  b: x  \n  c: 2",             // blanks after the value
      "a:\n  b: x # c\n  c: 2",
      "a:\n  b: x y\n  c: 2",
      "a:\n  b: x\n  \xC3\xA9: 2",        // the next line starts outside ASCII
      "a:\n  b: x\n  ---: 2",
      "a:\n  b: x\n---\nc",
      "a:\n  b: x\n...\n",
      "- a\n- b\n",
      "a:\n  - x\n  - y\nb: z",
      "a:\n  b: x\x01\n  c: 2",            // not printable
      "a:\n  b: x\n  \x01: 2",
      "k: v",
      "k:",
      "x",
      "a: b:c\n",
      "a: -x\n",
      "k: {a: b, c: d}\n",                // flow context
      "k: [a, b:c, :d, e]",
      "[a\n, b]",
      "{a:\n b}",
      "[a :, b]",
      "[-a, b]",
      "[a-, -]",
      "{a: [b, c], d: e}",
      "[a:[b]]",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const ScanResult t = scan_text(text);
    const ScanResult r = scan_ring(text);
    EXPECT_EQ(t.dump(), r.dump());
    ASSERT_EQ(t.tokens.size(), r.tokens.size());
    for (size_t i = 0; i < t.tokens.size(); ++i) {
      const Position& a = t.tokens[i].span.end;
      const Position& b = r.tokens[i].span.end;
      EXPECT_EQ(a.line, b.line) << "token " << i;
      EXPECT_EQ(a.column, b.column) << "token " << i;
      EXPECT_EQ(a.char_index, b.char_index) << "token " << i;
    }
  }
}

// Long runs of scalar content, comments and block scalar lines are
// measured many bytes at a time over a whole text; every character that
// can stop a run, at every place in such a stretch, must come out as the
// streaming input reads it.
TEST(ScannerTokens, LongRunsStopWhereTheStreamingInputStops) {
  const std::string stops[] = {" ", "\t", "\n", ":", ": ", ":,", ",", "[", "]", "{", "}",
                               "#", " #", "'", "''", "\"", "\\\\", "\\t", "\x7F", "\x01",
                               "\xC3\xA9", "\xE2\x80\xA8", "!", "~", "|", "`"};
  const char* frames[][2] = {{"k: ", "\n"},   {"k: [", "]\n"},     {"k: {a: ", "}\n"},
                             {"k: '", "'\n"}, {"k: \"", "\"\n"},   {"- ", " end\n"},
                             {"k: v # ", "\n"}, {"k: |\n  ", "\n"},  {"k: >\n  ", "\nz: 1\n"}};
  for (const char* const* frame : frames) {
    for (const std::string& stop : stops) {
      for (size_t at = 0; at <= 37; at += 3) {
        const std::string text = std::string(frame[0]) + std::string(at, 'x') + stop +
                                 std::string(37 - at, 'y') + frame[1];
        SCOPED_TRACE(text);
        EXPECT_EQ(scan_text(text).dump(), scan_ring(text).dump());
      }
    }
  }
}

TEST(ScannerTokens, MarksHaveZeroLengthSpansWhereTheyBelong) {
  ScanResult r = scan_both("a: b");
  EXPECT_EQ(r.lines(), (std::vector<std::string>{
                           "StreamStart @1:0+0",
                           "BlockMappingStart @1:0+0",
                           "Key @1:0+0",
                           "Scalar plain 'a' @1:0+0",
                           "Value @1:1+1",
                           "Scalar plain 'b' @1:3+3",
                           "BlockEnd @2:0+4",
                           "StreamEnd @2:0+4",
                       }));
  // A key line's Key and Value come out as marks of their own, the Value
  // on its ':' past any blanks, and a possible key still waiting behind
  // them keeps its place.
  ScanResult g = scan_both("ab  : c\nd: e\n[f]: g");
  EXPECT_EQ(g.lines(), (std::vector<std::string>{
                           "StreamStart @1:0+0",
                           "BlockMappingStart @1:0+0",
                           "Key @1:0+0",
                           "Scalar plain 'ab' @1:0+0",
                           "Value @1:4+4",
                           "Scalar plain 'c' @1:6+6",
                           "Key @2:0+8",
                           "Scalar plain 'd' @2:0+8",
                           "Value @2:1+9",
                           "Scalar plain 'e' @2:3+11",
                           "Key @3:0+13",
                           "FlowSequenceStart @3:0+13",
                           "Scalar plain 'f' @3:1+14",
                           "FlowSequenceEnd @3:2+15",
                           "Value @3:3+16",
                           "Scalar plain 'g' @3:5+18",
                           "BlockEnd @4:0+19",
                           "StreamEnd @4:0+19",
                       }));
  for (size_t i : {2u, 4u, 6u, 8u}) EXPECT_EQ(g.tokens[i].span.start, g.tokens[i].span.end);
  EXPECT_EQ(g.tokens[3].span.end.column, 2u);
  // A BlockEntry sits where its content starts.
  ScanResult s = scan_both("- a\n- b");
  EXPECT_EQ(s.tokens[2].span.start.column, 2u);
  EXPECT_EQ(s.tokens[2].span.start, s.tokens[2].span.end);
  // '?' covers its character.
  ScanResult k = scan_both("? a\n: b");
  EXPECT_EQ(k.tokens[2].kind, TokenKind::Key);
  EXPECT_EQ(k.tokens[2].span.end.column, 1u);
}

TEST(ScannerTokens, StreamEdges) {
  EXPECT_EQ(scan_both("").lines(),
            (std::vector<std::string>{"StreamStart @1:0+0", "StreamEnd @1:0+0"}));
  // An input without a final line break still ends at the start of a line.
  EXPECT_EQ(scan_both("a: b\n").lines().back(), "StreamEnd @2:0+5");
  // A leading byte-order mark is skipped; the stream starts before it.
  ScanResult bom = scan_both("\xEF\xBB\xBF" "a");
  EXPECT_EQ(bom.lines(), (std::vector<std::string>{"StreamStart @1:0+0",
                                                  "Scalar plain 'a' @1:0+1",
                                                  "StreamEnd @2:0+2"}));
  EXPECT_EQ(kinds(scan_both("...\n\xEF\xBB\xBF" "b")), "DocumentEnd Scalar(b)");
  EXPECT_EQ(failure_at(scan_both("---\n\xEF\xBB\xBF" "b")), "36@2:0");
}

TEST(ScannerTokens, DocumentMarkers) {
  check_kinds({
      {"---", "DocumentStart"},
      {"--- x", "DocumentStart Scalar(x)"},
      {"---x", "Scalar(---x)"},
      {" ---", "Scalar(---)"},
      {"... # c", "DocumentEnd Comment"},
      {"a\n---\n", "Scalar(a) DocumentStart"},
      {"a\n---b", "Scalar(a ---b)"},
      {"%YAML 1.2\n---", "VersionDirective DocumentStart"},
      {"[\n%x\n]", "FlowSequenceStart ReservedDirective FlowSequenceEnd"},
  });
  EXPECT_EQ(failure_at(scan_both("... x")), "34@1:4");
}

TEST(ScannerTokens, Comments) {
  ScanResult r = scan_both("# top\nkey: v # side\n");
  EXPECT_EQ(r.lines(), (std::vector<std::string>{
                           "StreamStart @1:0+0",
                           "Comment own-line ' top' @1:0+0",
                           "BlockMappingStart @2:0+6",
                           "Key @2:0+6",
                           "Scalar plain 'key' @2:0+6",
                           "Value @2:3+9",
                           "Scalar plain 'v' @2:5+11",
                           "Comment trailing ' side' @2:7+13",
                           "BlockEnd @3:0+20",
                           "StreamEnd @3:0+20",
                       }));
  EXPECT_EQ(r.tokens[1].span.end.column, 5u);
  check_kinds({
      {"#", "Comment"},
      {"a #b", "Scalar(a) Comment"},
      {"a#b", "Scalar(a#b)"},
      {"\"a\" # c", "Scalar(a) Comment"},
      {"k: | # c\n  x\n", "BlockMappingStart Key Scalar(k) Value Comment Scalar(x\\n) BlockEnd"},
      {"[ #c\na]", "FlowSequenceStart Comment Scalar(a) FlowSequenceEnd"},
      {"k: a\n\t# c\n  b", "BlockMappingStart Key Scalar(k) Value Scalar(a\\nb) Comment BlockEnd"},
      {"- # c\n  a", "BlockSequenceStart BlockEntry Comment Scalar(a) BlockEnd"},
      {"? # c\n  a\n: b", "BlockMappingStart Key Comment Scalar(a) Value Scalar(b) BlockEnd"},
      {"%YAML 1.2 # c\n---", "VersionDirective Comment DocumentStart"},
      // A plain scalar cut by a comment may go on only at or left of the
      // mapping's indentation, after an empty line, or as a ':' value.
      {"k: a b # c\nd: 1",
       "BlockMappingStart Key Scalar(k) Value Scalar(a b) Comment Key Scalar(d) Value Scalar(1) "
       "BlockEnd"},
      {"k: a b # c\n\n  d", "BlockMappingStart Key Scalar(k) Value Scalar(a b) Comment "
                            "Scalar(d) BlockEnd"},
  });
  // Comments wait behind a possible key; a comment at the front leaves at once.
  TextScanner s(TextInput("# c\nk: v"), true);
  ASSERT_TRUE(s.fetch_more_tokens().ok());
  s.dequeue_token();  // StreamStart
  ASSERT_TRUE(s.fetch_more_tokens().ok());
  EXPECT_EQ(s.front_token().kind, TokenKind::Comment);
  EXPECT_EQ(s.position().line, 2u);  // nothing on the next line was examined
  EXPECT_EQ(s.position().column, 0u);
}

TEST(ScannerTokens, PlainScalars) {
  const std::vector<ValueRow> rows = {
      {"a b  c", "a b  c"},     {"a\n  b\n\n  c\n", "a b\nc"}, {"a  \nb", "a b"},
      {"a\r\nb", "a b"},        {"a:b", "a:b"},                {"k: a\n \tb", "a b"},
      {"k: a\n\t\n  b", "a\nb"}, {"-a", "-a"},                  {"?a", "?a"},
      {"a\xC2\x85" "b", "a\xC2\x85" "b"},
  };
  check_last_scalar_values(rows);
  // One-line scalars borrow the input; folded ones own their text.
  EXPECT_TRUE(scan_text("a b  c").tokens[1].text.is_borrowed());
  EXPECT_FALSE(scan_text("a\nb").tokens[1].text.is_borrowed());
  EXPECT_FALSE(scan_ring("a b").tokens[1].text.is_borrowed());
  // 'b' ends the scalar 'a' (it is left of the entry's content) but stands
  // at the sequence's own column, where only an entry may follow.
  EXPECT_EQ(failure_at(scan_both("- a\nb")), "32@2:0");
  // The span ends after the content, not after trailing breaks.
  ScanResult f = scan_both("a\n  b\n\n  c\n");
  EXPECT_EQ(f.tokens[1].span.end.line, 4u);
  EXPECT_EQ(f.tokens[1].span.end.column, 3u);
  check_kinds({
      {"[a,b]", "FlowSequenceStart Scalar(a) FlowEntry Scalar(b) FlowSequenceEnd"},
      {"[a:b]", "FlowSequenceStart Scalar(a:b) FlowSequenceEnd"},
      {"[a\nb]", "FlowSequenceStart Scalar(a b) FlowSequenceEnd"},
      {"[a:]", "FlowSequenceStart FlowMappingStart Key Scalar(a) Value FlowMappingEnd "
               "FlowSequenceEnd"},
      {"a:\n", "BlockMappingStart Key Scalar(a) Value BlockEnd"},
  });
}

TEST(ScannerTokens, SimpleKeyLimitIs1024Characters) {
  const std::string key1024(1024, 'k');
  EXPECT_EQ(kinds(scan_both(key1024 + ": v")),
            "BlockMappingStart Key Scalar(" + key1024 + ") Value Scalar(v) BlockEnd");
  const std::string key1025(1025, 'k');
  EXPECT_EQ(failure_at(scan_both(key1025 + ": v")), "90@1:1025");
  // Characters count, not bytes.
  std::string wide1024;
  for (int i = 0; i < 1024; ++i) wide1024 += "\xC3\xA9";
  EXPECT_EQ(failure_at(scan_both(wide1024 + ": v")), "ok");
  EXPECT_EQ(failure_at(scan_both(wide1024 + "\xC3\xA9: v")), "90@1:1025");
  // The limit holds in flow context too, where keys may span lines.
  EXPECT_EQ(failure_at(scan_both("{" + key1025 + ": v}")), "ok");
  EXPECT_EQ(kinds(scan_both("{a\n: v}")),
            "FlowMappingStart Key Scalar(a) Value Scalar(v) FlowMappingEnd");
}

TEST(ScannerTokens, FlowCollections) {
  check_kinds({
      {"[]", "FlowSequenceStart FlowSequenceEnd"},
      {"{}", "FlowMappingStart FlowMappingEnd"},
      {"[a, ]", "FlowSequenceStart Scalar(a) FlowEntry FlowSequenceEnd"},
      {"[a: b, c]",
       "FlowSequenceStart FlowMappingStart Key Scalar(a) Value Scalar(b) FlowMappingEnd FlowEntry "
       "Scalar(c) FlowSequenceEnd"},
      {"[? a : b]", "FlowSequenceStart Key Scalar(a) Value Scalar(b) FlowSequenceEnd"},
      {"[a: {b: c, d: e}]",
       "FlowSequenceStart FlowMappingStart Key Scalar(a) Value FlowMappingStart Key Scalar(b) "
       "Value Scalar(c) FlowEntry Key Scalar(d) Value Scalar(e) FlowMappingEnd FlowMappingEnd "
       "FlowSequenceEnd"},
      {"[a: [b, c]]",
       "FlowSequenceStart FlowMappingStart Key Scalar(a) Value FlowSequenceStart Scalar(b) "
       "FlowEntry Scalar(c) FlowSequenceEnd FlowMappingEnd FlowSequenceEnd"},
      {"{a: 1, b}",
       "FlowMappingStart Key Scalar(a) Value Scalar(1) FlowEntry Scalar(b) FlowMappingEnd"},
      {"{[a]:b}",
       "FlowMappingStart Key FlowSequenceStart Scalar(a) FlowSequenceEnd Value Scalar(b) "
       "FlowMappingEnd"},
      {"{\"a\":b}", "FlowMappingStart Key Scalar(a) Value Scalar(b) FlowMappingEnd"},
      {"[!a, b]", "FlowSequenceStart Tag FlowEntry Scalar(b) FlowSequenceEnd"},
      {"[*a, b]", "FlowSequenceStart Alias(a) FlowEntry Scalar(b) FlowSequenceEnd"},
  });
  // The pair's end marks have empty spans: at the key, and at the ','.
  ScanResult r = scan_both("[a: b, c]");
  EXPECT_EQ(r.tokens[2].kind, TokenKind::FlowMappingStart);
  EXPECT_EQ(r.tokens[2].span.start.column, 1u);
  EXPECT_EQ(r.tokens[2].span.end.column, 1u);
  EXPECT_EQ(r.tokens[7].kind, TokenKind::FlowMappingEnd);
  EXPECT_EQ(r.tokens[7].span.start.column, 5u);
  // 255 nested brackets are the most.
  EXPECT_EQ(failure_at(scan_both(std::string(255, '[') + std::string(255, ']'))), "ok");
  EXPECT_EQ(failure_at(scan_both(std::string(256, '['))), "61@1:255");
}

TEST(ScannerTokens, QuotedScalars) {
  const std::vector<ValueRow> rows = {
      {"'a b'", "a b"},
      {"\"\"", ""},
      {"'it''s'", "it's"},
      {"\"it's\"", "it's"},
      {"\"a\\tb\"", "a\tb"},
      {"\"\\x41\\u00e9\\U0001F600\"", "A\xC3\xA9\xF0\x9F\x98\x80"},
      {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
      {"\"\\0\"", std::string_view("\0", 1)},
      {"'a\n  b'", "a b"},
      {"'a\n\n  b'", "a\nb"},
      {"'a  \n  b'", "a b"},
      {"'a  '", "a  "},
      {"'a\n'", "a "},
      {"\"a\\\n  b\"", "ab"},
      {"\"a\\\n\n  b\"", "a\nb"},
      {"k: 'a\n b'", "a b"},
      {"k: 'a\n'", "a "},
      {"k: 'a\n\tb'", "a b"},
      // Continuation lines are measured against the enclosing block
      // collection, not against the raise after "k:" or "- "; a tab before
      // a continuation of a top-level scalar is an ordinary blank.
      {"'a\n\tb'", "a b"},
      {"\"a\n\tb\"", "a b"},
      {"- 'a\n b'", "a b"},
      {"a:\n  k: 'x\n   y'", "x y"},
      {"a:\n  - \"x\n   y\"", "x y"},
      {"a:\n  k: ['x\n y']", "x y"},
      {"\"\\N\\_\\L\\P\\e\\/\\ \"", "\xC2\x85\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9\x1B/ "},
      {"{'a\nb': c}", "c"},
  };
  check_last_scalar_values(rows);
  EXPECT_TRUE(scan_text("'a b'").tokens[1].text.is_borrowed());
  EXPECT_TRUE(scan_text("\"it's\"").tokens[1].text.is_borrowed());
  EXPECT_TRUE(scan_text("'a  '").tokens[1].text.is_borrowed());
  EXPECT_FALSE(scan_text("'it''s'").tokens[1].text.is_borrowed());
  ScanResult q = scan_both("'a b'");
  EXPECT_EQ(q.tokens[1].span.end.column, 5u);
  check_kinds({
      {"'a': b", "BlockMappingStart Key Scalar(a) Value Scalar(b) BlockEnd"},
      {"['a', 'b']", "FlowSequenceStart Scalar(a) FlowEntry Scalar(b) FlowSequenceEnd"},
  });
}

// Every escape of the double-quoted style, each alone between quotes and
// between other characters, read back as exactly its character.
TEST(ScannerTokens, EveryDoubleQuotedEscapeReadsAsItsCharacter) {
  const struct {
    const char* escape;
    std::string_view character;
  } escapes[] = {
      {"\\0", std::string_view("\0", 1)},
      {"\\a", "\x07"},
      {"\\b", "\x08"},
      {"\\t", "\x09"},
      {"\\\t", "\x09"},
      {"\\n", "\x0A"},
      {"\\v", "\x0B"},
      {"\\f", "\x0C"},
      {"\\r", "\x0D"},
      {"\\e", "\x1B"},
      {"\\ ", " "},
      {"\\\"", "\""},
      {"\\/", "/"},
      {"\\\\", "\\"},
      {"\\N", "\xC2\x85"},
      {"\\_", "\xC2\xA0"},
      {"\\L", "\xE2\x80\xA8"},
      {"\\P", "\xE2\x80\xA9"},
      {"\\x7f", "\x7F"},
      {"\\u00FF", "\xC3\xBF"},
      {"\\U0010FFFF", "\xF4\x8F\xBF\xBF"},
  };
  // Rows only point at their texts, which live here.
  std::vector<std::string> texts;
  std::vector<std::string> values;
  texts.reserve(2 * std::size(escapes));
  values.reserve(2 * std::size(escapes));
  std::vector<ValueRow> rows;
  for (const auto& e : escapes) {
    texts.push_back(std::string("\"") + e.escape + "\"");
    values.push_back(std::string(e.character));
    rows.push_back({texts.back().c_str(), values.back()});
    texts.push_back("k: \"<" + std::string(e.escape) + ">\"");
    values.push_back("<" + std::string(e.character) + ">");
    rows.push_back({texts.back().c_str(), values.back()});
  }
  check_last_scalar_values(rows);
}

TEST(ScannerTokens, BlockScalars) {
  const std::vector<ValueRow> rows = {
      {"|\n  a\n  b\n", "a\nb\n"},
      {"|-\n  a\n  b\n", "a\nb"},
      {"|+\n  a\n  b\n\n", "a\nb\n\n"},
      {"|\n  a\n  b\n\n", "a\nb\n"},
      {">\n  a\n  b\n\n  c\n", "a b\nc\n"},
      {">\n  a\n   b\n  c\n", "a\n b\nc\n"},
      {"|\n\n  a\n", "\na\n"},
      {"|\n  a", "a\n"},
      {"|-\n  a", "a"},
      // Blanks that never reach past the content indentation change
      // nothing. Spaces beyond it are content, and a last content line that
      // runs into the end of the input counts as ended by a line break.
      {"|\n  a\n  ", "a\n"},
      {"|\n  a\n ", "a\n"},
      {"|+\n  a\n  ", "a\n"},
      {"|+\n  a\n    ", "a\n  \n"},
      {"|\n  a\n   ", "a\n \n"},
      {"|+\n  a\n    \n", "a\n  \n"},
      {"|\n  a\n  \t", "a\n\t\n"},
      {">\n  a\n  ", "a\n"},
      {"|\n  a\n\n  ", "a\n"},
      {"|+\n  a\n\n  ", "a\n\n"},
      {"|\r\n  a\r\n  ", "a\n"},
      {"k: |\n  a\n  ", "a\n"},
      {"- >-\n  a\n  ", "a"},
      {"|", ""},
      {"|+", ""},
      {"|+\n", ""},
      {"|+\n\n", "\n"},
      {"|+\n  ", "\n"},
      {"|\n  ", ""},
      {"|-\n\n", ""},
      {"|2-\n   a\n", " a"},
      {"|-2\n   a\n", " a"},
      {"|+1\n a\n", "a\n"},
      {"|1+\n a\n", "a\n"},
      {"| # c\n a\n", "a\n"},
      {"|\n \ta\n", "\ta\n"},
      {"- |1\n  a\n", " a\n"},
      {"--- |\nfoo\n...\n", "foo\n"},
      {"--- |\nfoo\n---\n", "foo\n"},
      {"k: |\n  a\nn: b", "b"},
  };
  check_last_scalar_values(rows);
  // The content indentation travels in key_column, with the chomping and
  // the place of the indicator.
  ScanResult a = scan_both("|-\n  a\n");
  EXPECT_EQ(a.tokens[1].content_indent(), 2u);
  EXPECT_EQ(a.tokens[1].chomping, Chomping::Strip);
  ASSERT_TRUE(a.tokens[1].block_indicator().has_value());
  EXPECT_EQ(a.tokens[1].block_indicator()->column, 0u);
  EXPECT_EQ(a.tokens[1].span.start.line, 2u);
  ScanResult e = scan_both("k: |\n  \nn: b");
  EXPECT_EQ(e.tokens[4].value(), "");
  EXPECT_EQ(e.tokens[4].content_indent(), std::nullopt);
  check_kinds({
      {"|\n  \n---", "Scalar() DocumentStart"},
      {"|\n  \n# c", "Scalar() Comment"},
      {"k: |\n  a\nn: b",
       "BlockMappingStart Key Scalar(k) Value Scalar(a\\n) Key Scalar(n) Value Scalar(b) BlockEnd"},
  });
}

TEST(ScannerTokens, DirectivesTagsAnchors) {
  ScanResult v = scan_both("%YAML   01.002\n---");
  EXPECT_EQ(v.lines()[1], "VersionDirective 1.2 @1:0+0");
  EXPECT_EQ(scan_both("%YAML 123456789.1\n").lines()[1], "VersionDirective 123456789.1 @1:0+0");
  EXPECT_EQ(scan_both("%FOO  a b  # c\n").lines()[1],
            "ReservedDirective 'FOO' <a> <b> <#> <c> @1:0+0");
  EXPECT_EQ(scan_both("%FOO\n").lines()[1], "ReservedDirective 'FOO' @1:0+0");
  EXPECT_EQ(scan_both("%yaml 1.2\n").tokens[1].kind, TokenKind::ReservedDirective);
  struct Row {
    const char* text;
    const char* line;  // the second token
  };
  const std::vector<Row> rows = {
      {"%TAG ! !x-\n", "TagDirective '!' [!x-] @1:0+0"},
      {"%TAG !e! a,b[c]!\n", "TagDirective '!e!' [a,b[c]!] @1:0+0"},
      {"%TAG !e! %21a\n", "TagDirective '!e!' [!a] @1:0+0"},
      {"!<a:b> x", "Tag [a:b] @1:0+0"},
      {"! x", "Tag [!] @1:0+0"},
      {"!<!> x", "Tag [!] @1:0+0"},
      {"!abc x", "Tag '!' [abc] @1:0+0"},
      {"!!abc x", "Tag '!!' [abc] @1:0+0"},
      {"!e!abc x", "Tag '!e!' [abc] @1:0+0"},
      {"!a%21b x", "Tag '!' [a!b] @1:0+0"},
      {"!<a,b> x", "Tag [a,b] @1:0+0"},
      {"!a%20b x", "Tag '!' [a b] @1:0+0"},
      {"!%C3%A9 x", "Tag '!' [\xC3\xA9] @1:0+0"},
      {"&a b", "Anchor 'a' @1:0+0"},
      {"&a:b c", "Anchor 'a:b' @1:0+0"},
      {"*a", "Alias 'a' @1:0+0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ScanResult r = scan_both(row.text);
    ASSERT_EQ(failure_at(r), "ok");
    EXPECT_EQ(r.lines()[1], row.line);
  }
  EXPECT_TRUE(scan_text("!!abc x").tokens[1].details->text2.is_borrowed());
  EXPECT_TRUE(scan_text("&anchor x").tokens[1].text.is_borrowed());
}

TEST(ScannerTokens, CrLfCountsAsOneBreak) {
  ScanResult r = scan_both("a: 1\r\nb: 2\r\n");
  EXPECT_EQ(failure_at(r), "ok");
  EXPECT_EQ(r.tokens[7].value(), "b");
  EXPECT_EQ(r.tokens[7].span.start.line, 2u);
  EXPECT_EQ(r.tokens[7].span.start.char_index, 6u);
  // U+2028 and U+0085 are ordinary characters.
  ScanResult u = scan_both("a\xE2\x80\xA8" "b");
  EXPECT_EQ(u.tokens[1].value(), "a\xE2\x80\xA8" "b");
  EXPECT_EQ(u.tokens.back().span.start.line, 2u);
}

// Each input of the conformance corpus scans to its end or to a failure,
// and both inputs tell the same story about it.
TEST(ScannerCorpus, EveryInputScansTheSameThroughBothInputs) {
  namespace fs = std::filesystem;
  VESK_NEEDS_SUITE_CORPUS();
  const fs::path root(VESK_TEST_SUITE_DIR);
  int files = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    // The inputs, and the suite's expected outputs, which are YAML too.
    if (e.path().extension() != ".yaml") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    SCOPED_TRACE(e.path().string());
    ScanResult t = scan_text(text);
    ScanResult r = scan_ring(text);
    EXPECT_EQ(t.dump(), r.dump());
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace kerval::testing
