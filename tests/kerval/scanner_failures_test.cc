// Scanner failures: the message of every failure kind and the one text form
// of a failure, then, for every kind the scanner raises, inputs that reach it
// and the place it is reported. Every input runs through both inputs (whole
// text and ring) and must fail the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kerval/parse_failure.h"
#include "kerval/scanner.h"
#include "token_dump.h"

namespace kerval::testing {
namespace {

using namespace std::string_literals;
using K = ParseFailureKind;

Position at(uint64_t char_index, uint64_t line, uint64_t column) {
  Position p;
  p.char_index = char_index;
  p.line = line;
  p.column = column;
  return p;
}

// The position used by the message tables; its display suffix.
const Position kWhere = at(12, 2, 4);
constexpr const char* kWhereText = " at char 12 line 2 column 5";

// ---------------------------------------------------------------------------
// Messages

struct MessageRow {
  int kind;
  const char* message;
};

// Every kind without a payload, with its exact message.
const std::vector<MessageRow> kPlainMessages = {
    {0, "too many consecutive comments before resolving collection entry"},
    {4, "unexpected EOF while parsing a flow sequence"},
    {5, "unexpected EOF while parsing a flow mapping"},
    {6, "unexpected EOF while parsing an implicit flow mapping"},
    {7, "unexpected EOF while parsing a block sequence"},
    {8, "unexpected EOF while parsing a block mapping"},
    {9, "unexpected eof"},
    {10, "did not find expected <stream-start>"},
    {11, "duplicate version directive"},
    {12, "unsupported YAML major version"},
    {13, "the TAG directive must only be given at most once per handle in the same document"},
    {14, "did not find expected <document start>"},
    {15, "missing explicit document end marker before directive"},
    {16, "while parsing anchor, anchor count exceeded supported limit"},
    {17, "while parsing node, found unknown anchor"},
    {18, "while parsing a node, did not find expected node content"},
    {19, "while parsing a block mapping, did not find expected key"},
    {20, "while parsing a flow mapping, did not find expected ',' or '}'"},
    {21, "while parsing a flow sequence, expected ',' or ']'"},
    {22, "while parsing a block collection, did not find expected '-' indicator"},
    {23, "the handle wasn't declared"},
    {24, "No include resolver set for parser stack."},
    {26, "multiple documents not supported here"},
    {27, "internal error: input advertised offsets but did not provide a slice"},
    {28, "internal error: input advertised slicing but did not provide a slice"},
    {29, "while scanning a tag, did not find expected '!'"},
    {30, "while parsing a tag directive, did not find expected '!'"},
    {31, "invalid global tag character"},
    {32, "simple key expected ':'"},
    {33, "simple key is no longer valid"},
    {34, "invalid content after document end marker"},
    {35, "invalid indentation"},
    {36, "a BOM must not appear inside a document"},
    {38, "tabs disallowed in this context"},
    {39, "tabs disallowed within this context (block indentation)"},
    {40, "comment intercepting the multiline text"},
    {41, "expected whitespace"},
    {42, "comments must be separated from other tokens by whitespace"},
    {43, "while scanning a directive, did not find expected comment or line break"},
    {44, "while scanning a YAML directive, did not find expected digit or '.' character"},
    {45, "while scanning a directive, could not find expected directive name"},
    {46, "while scanning a directive, found unexpected non-alphabetical character"},
    {47, "while scanning a YAML directive, found extremely long version number"},
    {48, "while scanning a YAML directive, did not find expected version number"},
    {49, "while scanning TAG, did not find expected whitespace or line break"},
    {50, "while scanning a tag, did not find expected whitespace or line break"},
    {51, "while parsing a tag, did not find expected tag URI"},
    {52, "while scanning a verbatim tag, did not find the expected '>'"},
    {53, "while parsing a tag, found an invalid escape sequence"},
    {54, "while parsing a tag, found an incorrect leading UTF-8 byte"},
    {55, "while parsing a tag, found an incorrect trailing UTF-8 byte"},
    {56, "while parsing a tag, found an invalid UTF-8 codepoint"},
    {57, "while scanning an anchor or alias, did not find expected alphabetic or numeric character"},
    {58, "misplaced bracket"},
    {61, "recursion limit exceeded"},
    {62, "\"-\" is only valid inside a block"},
    {63, "block sequence entries are not allowed in this context"},
    {64, "'-' must be followed by a valid YAML whitespace"},
    {65, "while scanning a block scalar, found an indentation indicator equal to 0"},
    {66, "while scanning a block scalar, did not find expected comment or line break"},
    {67, "a block scalar content cannot start with a tab"},
    {68, "wrongly indented line in block scalar"},
    {69, "while scanning a quoted scalar, found unexpected document indicator"},
    {70, "unclosed quote"},
    {71, "tab cannot be used as indentation"},
    {72, "invalid indentation in multiline quoted scalar"},
    {73, "invalid trailing content after single-quoted scalar"},
    {74, "invalid trailing content after double-quoted scalar"},
    {75, "while parsing a quoted scalar, found unknown escape character"},
    {76, "while parsing a quoted scalar, did not find expected hexadecimal number"},
    {77, "while parsing a quoted scalar, did not find expected hexadecimal number for low surrogate"},
    {78, "while parsing a quoted scalar, found invalid low surrogate"},
    {79, "while parsing a quoted scalar, found high surrogate without following low surrogate"},
    {80, "while parsing a quoted scalar, found unpaired low surrogate"},
    {81, "while parsing a quoted scalar, found invalid Unicode character escape code"},
    {82, "invalid indentation in flow construct"},
    {83, "plain scalar cannot start with '-' followed by ,[]{}"},
    {84, "while scanning a plain scalar, found a tab"},
    {85, "unexpected end of plain scalar"},
    {86, "mapping keys are not allowed in this context"},
    {87, "':' may not precede any of `[{` in flow mapping"},
    {88, "':' must be followed by a valid YAML whitespace"},
    {89, "illegal placement of ':' indicator"},
    {90, "mapping values are not allowed in this context"},
};

struct PayloadRow {
  int kind;
  std::function<ParseFailure()> make;
  std::string display;  // the whole display, position suffix included
};

// The kinds that carry a payload: the message is composed around it.
std::vector<PayloadRow> payload_rows() {
  return {
      {1,
       [] {
         ParseFailure f(K::InputIoError, kWhere);
         f.text = "connection reset";
         f.io_error = std::make_shared<int>(104);  // kept alive, never shown
         return f;
       },
       "input I/O error: connection reset"s + kWhereText},
      {2,
       [] {
         ParseFailure f(K::InputDecodingError, kWhere);
         f.text = "invalid byte 0xff";
         return f;
       },
       "input decoding error: invalid byte 0xff"s + kWhereText},
      {3,
       [] {
         ParseFailure f(K::InputTooLarge, kWhere);
         f.limit = 1048576;
         return f;
       },
       "input exceeds the configured limit of 1048576 bytes"s + kWhereText},
      {3,
       [] {
         ParseFailure f(K::InputTooLarge, kWhere);
         f.limit = UINT64_MAX;
         return f;
       },
       "input exceeds the configured limit of 18446744073709551615 bytes"s + kWhereText},
      {25, [] { return ParseFailure::custom(kWhere, "include depth exceeded"); },
       "include depth exceeded"s + kWhereText},
      {37, [] { return ParseFailure::unexpected_character(kWhere, U'@'); },
       "unexpected character: `@'"s + kWhereText},
      {59, [] { return ParseFailure::mismatched_bracket(kWhere, U'[', U'}'); },
       "mismatched bracket '[' closed by '}'"s + kWhereText},
      {59, [] { return ParseFailure::mismatched_bracket(kWhere, U'{', U']'); },
       "mismatched bracket '{' closed by ']'"s + kWhereText},
      {60, [] { return ParseFailure::unclosed_bracket(kWhere, U'['); },
       "unclosed bracket '['"s + kWhereText},
  };
}

TEST(ParseFailureMessages, EveryKindWithoutPayloadHasItsMessage) {
  for (const MessageRow& row : kPlainMessages) {
    SCOPED_TRACE(row.kind);
    const auto kind = static_cast<K>(row.kind);
    EXPECT_EQ(parse_failure_message(kind), row.message);
    EXPECT_EQ(display_parse_failure(ParseFailure(kind, kWhere)), row.message + std::string(kWhereText));
  }
}

TEST(ParseFailureMessages, PayloadKindsComposeTheirMessage) {
  for (const PayloadRow& row : payload_rows()) {
    SCOPED_TRACE(row.display);
    const ParseFailure f = row.make();
    EXPECT_EQ(static_cast<int>(f.kind), row.kind);
    EXPECT_EQ(display_parse_failure(f), row.display);
  }
}

// The two tables above name every kind of the closed set, each once.
TEST(ParseFailureMessages, TablesCoverTheWholeSetOfKinds) {
  ASSERT_EQ(kParseFailureKindCount, 91);
  std::set<int> named;
  for (const MessageRow& row : kPlainMessages) EXPECT_TRUE(named.insert(row.kind).second) << row.kind;
  for (const PayloadRow& row : payload_rows()) named.insert(row.kind);
  std::set<int> all;
  for (int k = 0; k < kParseFailureKindCount; ++k) all.insert(k);
  EXPECT_EQ(named, all);
}

// ---------------------------------------------------------------------------
// Display format

TEST(ParseFailureDisplay, ColumnIsShownFromOneAndNumbersArePlainDecimal) {
  struct Row {
    Position where;
    const char* suffix;
  };
  const std::vector<Row> rows = {
      {at(0, 1, 0), " at char 0 line 1 column 1"},
      {at(12, 2, 4), " at char 12 line 2 column 5"},
      {at(1234567, 89012, 99999), " at char 1234567 line 89012 column 100000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.suffix);
    EXPECT_EQ(display_parse_failure(ParseFailure(K::CommentInterceptsMultilineText, row.where)),
              "comment intercepting the multiline text"s + row.suffix);
  }
}

TEST(ParseFailureDisplay, ContextIsShownFromTwoNamesOn) {
  struct Row {
    std::vector<std::string> context;
    std::string middle;  // between the message and the position suffix
  };
  const std::vector<Row> rows = {
      {{}, ""},
      {{"mapping"}, ""},
      {{"a", "b"}, "\nwhile parsing a -> b"},
      {{"document", "mapping", "sequence"}, "\nwhile parsing document -> mapping -> sequence"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.context.size());
    ParseFailure f(K::UnclosedQuote, kWhere);
    f.context = row.context;
    EXPECT_EQ(display_parse_failure(f), "unclosed quote" + row.middle + kWhereText);
  }
}

TEST(ParseFailureDisplay, EmptyCustomMessageShowsOnlyThePosition) {
  for (const std::vector<std::string>& context :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    SCOPED_TRACE(context.size());
    ParseFailure f = ParseFailure::custom(kWhere, "");
    f.context = context;
    EXPECT_EQ(display_parse_failure(f), kWhereText);
  }
}

TEST(ParseFailureDisplay, DisplayAppendsToTheSink) {
  std::string sink = "load failed: ";
  display_parse_failure(ParseFailure(K::MisplacedBracket, at(3, 1, 3)), sink);
  EXPECT_EQ(sink, "load failed: misplaced bracket at char 3 line 1 column 4");
}

TEST(ParseFailureDisplay, UnexpectedCharacterIsEscaped) {
  struct Row {
    char32_t c;
    const char* shown;
  };
  const std::vector<Row> rows = {
      {U'\t', "\\t"},
      {U'\r', "\\r"},
      {U'\n', "\\n"},
      {U'\\', "\\\\"},
      {U'\'', "\\'"},
      {U'"', "\\\""},
      {U' ', " "},
      {U'~', "~"},
      {U'%', "%"},
      {U'`', "`"},
      {0x0, "\\u{0}"},
      {0x1, "\\u{1}"},
      {0x1F, "\\u{1f}"},
      {0x7F, "\\u{7f}"},
      {0x85, "\\u{85}"},
      {0xE9, "\\u{e9}"},
      {0xFEFF, "\\u{feff}"},
      {0xFFFE, "\\u{fffe}"},
      {0x1F600, "\\u{1f600}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    EXPECT_EQ(display_parse_failure(ParseFailure::unexpected_character(kWhere, row.c)),
              "unexpected character: `"s + row.shown + "'" + kWhereText);
  }
}

TEST(ParseFailureDisplay, BracketKindsWriteTheirCharactersUnescaped) {
  EXPECT_EQ(display_parse_failure(ParseFailure::mismatched_bracket(kWhere, U'\t', U'\\')),
            "mismatched bracket '\t' closed by '\\'"s + kWhereText);
  EXPECT_EQ(display_parse_failure(ParseFailure::mismatched_bracket(kWhere, U'\'', 0xE9)),
            "mismatched bracket ''' closed by '\xC3\xA9'"s + kWhereText);
  EXPECT_EQ(display_parse_failure(ParseFailure::unclosed_bracket(kWhere, 0xFEFF)),
            "unclosed bracket '\xEF\xBB\xBF'"s + kWhereText);
  EXPECT_EQ(display_parse_failure(ParseFailure::unclosed_bracket(kWhere, U'"')),
            "unclosed bracket '\"'"s + kWhereText);
}

// ---------------------------------------------------------------------------
// Every scanner failure kind that input can reach (27 to 90)
//
// Kinds 0 to 26 belong to the event parser (or are never raised) and are not
// scanner failures. Left out as unreachable from input:
// - 27 and 28: a whole-text input always gives the text between two of its
//   byte offsets for valid UTF-8, and the ring input never lends text.
// - 33: the key's first token can leave the queue while the key is still
//   possible only when a document marker was queued after it, and the marker
//   itself retires the key (or fails with kind 60 inside brackets).
// - 85: every character the token loop hands to the plain scalar reader is
//   taken as content: '#', flow indicators and ':' before a blank or a flow
//   indicator go to other readers first, and '-' before a flow indicator in
//   flow context fails earlier with kind 83.

struct FailureRow {
  FailureRow(std::string t, std::string e, std::string d = "")
      : text(std::move(t)), expected(std::move(e)), display(std::move(d)) {}
  std::string text;
  std::string expected;  // "kind@line:col", line from 1, column from 0
  std::string display;   // when set, the whole display of the failure
};

std::vector<FailureRow> failure_rows() {
  std::vector<FailureRow> rows = {
      // 29 to 31: the %TAG directive's handle and prefix, at the '%'.
      {"%TAG e! a", "29@1:0"},
      {"%TAG !e a", "30@1:0"},
      {"%TAG !e! ,a", "31@1:0"},
      {"%TAG !e!\n", "31@1:0"},
      {"%TAG !e!", "31@1:0"},

      // 32: a required key candidate given up, at the candidate.
      {"a: 1\nb", "32@2:0"},
      {"- a\nb", "32@2:0"},
      {"x: 1\n[a], b", "32@2:0"},

      // 34: content after "..." on its line.
      {"... x", "34@1:4"},
      {"...\tx", "34@1:4"},
      {"... 'x'", "34@1:4"},

      // 35: content left of the indentation in flow context.
      {"k: [\nb]", "35@2:0"},
      {"a:\n  k: [x,\nb]", "35@3:0"},

      // 36: a byte order mark where a token starts.
      {"---\n\xEF\xBB\xBF" "b", "36@2:0"},
      {"[\xEF\xBB\xBF]", "36@1:1"},

      // 37: characters refused at a token start, inside a scalar or comment,
      // or right after a token; the character is carried.
      {"@a", "37@1:0", "unexpected character: `@' at char 0 line 1 column 1"},
      {"`a", "37@1:0", "unexpected character: ``' at char 0 line 1 column 1"},
      {"a: %x", "37@1:3", "unexpected character: `%' at char 3 line 1 column 4"},
      {"\0"s, "37@1:0", "unexpected character: `\\u{0}' at char 0 line 1 column 1"},
      {"k: \x7F", "37@1:3", "unexpected character: `\\u{7f}' at char 3 line 1 column 4"},
      {"a: \xEF\xBF\xBE", "37@1:3", "unexpected character: `\\u{fffe}' at char 3 line 1 column 4"},
      {"a\x01" "b", "37@1:0", "unexpected character: `\\u{1}' at char 0 line 1 column 1"},
      // Past the first run of a plain scalar: a later word, a folded line.
      {"a b\xEF\xBF\xBE", "37@1:0", "unexpected character: `\\u{fffe}' at char 0 line 1 column 1"},
      {"k: a\n  b\x7F", "37@1:3"},
      {"[a b\x01]", "37@1:1"},
      {"a\0"s, "37@1:1", "unexpected character: `\\u{0}' at char 1 line 1 column 2"},
      {"# c\0"s, "37@1:3"},
      {"# a\x01", "37@1:3"},
      {"'a\x01'", "37@1:2"},
      {"'a'\x01", "37@1:3"},
      {"'a'  \x01", "37@1:5"},
      {"| \0"s, "37@1:2"},
      {"|\n  a\0"s, "37@2:3"},
      {"|\n  a\x01" "b\n", "37@2:2"},

      // 38: a tab where a '?' key's content would begin, or after a comment
      // on the '?' line.
      {"? \ta", "38@1:2"},
      {"? # c\n\ta", "38@2:0"},

      // 39: a tab in the indentation of an open block, followed by content.
      {"k:\n  v: '1'\n \tw: 2", "39@3:2"},
      // and a block collection opened on a line whose indentation holds a
      // tab, at the collection's first token
      {"\tkey: x", "39@1:1"},
      {" \tk: 1", "39@1:2"},
      {"a:\n  \tb: 1", "39@2:3"},
      {"---\n\tk: v", "39@2:1"},

      // 40: a comment cuts a plain scalar that goes on on the next line; at
      // the '#'.
      {"a # c\nb", "40@1:2"},
      {"k: a b # c\n  d", "40@1:7"},
      {"- a # c\n  b", "40@1:4"},
      {"a:\n  b: c # d\n   e", "40@2:7"},

      // 41: '?' followed by a tab or by nothing.
      {"?", "41@1:1"},
      {"?\ta", "41@1:1"},

      // 42: a '#' right after a token, at the '#'.
      {"[#c]", "42@1:1"},
      {"{#c}", "42@1:1"},
      {"[a,#c]", "42@1:3"},
      {"|#c", "42@1:1"},
      {"%YAML 1.2#c", "42@1:9"},
      {"'a'#c", "42@1:3"},
      {"\"a\"#c", "42@1:3"},

      // 43 to 48: directive lines, at the '%' (45 and 46 just after it).
      {"%YAML 1.2.3", "43@1:0"},
      {"%YAML 1", "44@1:0"},
      {"%YAML 1,2", "44@1:0"},
      {"%", "45@1:1"},
      {"% YAML 1.2", "45@1:1"},
      {"%YAML\xEF\xBB\xBF", "46@1:1"},
      {"%YAML 1234567890.1", "47@1:0"},
      {"%YAML .2", "48@1:0"},
      {"%YAML 1.", "48@1:0"},
      {"%YAML\n", "48@1:0"},

      // 49 to 52: tags and %TAG prefixes.
      {"%TAG !e! a{", "49@1:0"},
      {"!a!b!c", "50@1:0"},
      {"!a,", "50@1:0"},
      {"[!a{]", "50@1:1"},
      {"!! a", "51@1:0"},
      {"!e! a", "51@1:0"},
      {"!<>", "51@1:0"},
      {"!<a", "52@1:0"},
      {"!<a b>", "52@1:0"},

      // 53 to 56: %-escapes in tags, at the '!' (or the '%' of %TAG).
      {"!a%2 x", "53@1:0"},
      {"!a%", "53@1:0"},
      {"!a%2g", "53@1:0"},
      {"!a%C3 x", "53@1:0"},
      {"!a%E2%82%2", "53@1:0"},
      {"%TAG !e! a%2\n", "53@1:0"},
      {"!a%80", "54@1:0"},
      {"!a%F8", "54@1:0"},
      {"!a%FF", "54@1:0"},
      {"!a%C3%28", "55@1:0"},
      {"!a%C0%80 x", "56@1:0"},     // overlong
      {"!a%E0%80%80", "56@1:0"},    // overlong
      {"!a%ED%A0%80", "56@1:0"},    // surrogate
      {"!a%F4%90%80%80", "56@1:0"}, // above U+10FFFF
      {"!a%F0%8F%BF%BF", "56@1:0"}, // overlong four-byte form
      {"!a%F5%80%80%80", "56@1:0"}, // lead byte beyond U+10FFFF
      {"!<%C1%BF>", "56@1:0"},      // verbatim tags decode the same way
      {"%TAG !e! %C0%80\n", "56@1:0"},

      // 57: empty anchor or alias name.
      {"& x", "57@1:0"},
      {"&", "57@1:0"},
      {"*", "57@1:0"},
      {"[&, a]", "57@1:1"},

      // 58 to 61: flow brackets.
      {"]", "58@1:0"},
      {"}", "58@1:0"},
      {"a: ]", "58@1:3"},
      {"[a]]", "58@1:3"},
      {"[a}", "59@1:0", "mismatched bracket '[' closed by '}' at char 0 line 1 column 1"},
      {"{a]", "59@1:0", "mismatched bracket '{' closed by ']' at char 0 line 1 column 1"},
      {"[{a]", "59@1:1", "mismatched bracket '{' closed by ']' at char 1 line 1 column 2"},
      {"[a", "60@1:0", "unclosed bracket '[' at char 0 line 1 column 1"},
      {"[[a", "60@1:1"},
      {"[[a]", "60@1:0"},
      {"[a\n---", "60@1:0"},
      {"{a\n...", "60@1:0", "unclosed bracket '{' at char 0 line 1 column 1"},

      // 62 to 64: the block entry indicator.
      {"[- a]", "62@1:1"},
      {"a: - b", "63@1:3"},
      {"-\t- a", "64@1:2"},
      {"- \t- a", "64@1:3"},

      // 65 to 68: block scalars.
      {"|0", "65@1:0"},
      {"|-0", "65@1:0"},
      {"k: >0\n", "65@1:3"},
      {"|12", "66@1:0"},
      {"|+-", "66@1:0"},
      {"|x", "66@1:0"},
      {"|\n\ta", "67@1:0"},
      {"|\n   \n  a", "68@3:2"},
      {"|\n  \nx", "68@3:0"},
      {"k: |\n    \n  a", "68@3:2"},

      // 69 to 74: quoted scalars.
      {"'a\n---\n'", "69@1:0"},
      {"\"a\n...\n\"", "69@1:0"},
      {"'a\n---", "69@1:0"},
      {"'a\n--- b'", "69@1:0"},
      {"'abc", "70@1:0"},
      {"\"abc", "70@1:0"},
      {"k: \"a\n  b", "70@1:3"},
      {"a:\n  k: 'x\n\ty'", "71@3:0"},
      {"a:\n  k: 'x\n \ty'", "71@3:1"},
      {"a:\n  k: \"x\n\ty\"", "71@3:0"},
      {"k: 'a\nb'", "72@2:0"},
      {"k: 'a\n", "72@2:0"},  // the end of the input is checked too
      {"- 'a\nb'", "72@2:0"},
      {"a:\n  k: 'x\n  y'", "72@3:2"},
      {"a:\n  - 'x\n  y'", "72@3:2"},
      {"'a' b", "73@1:4"},
      {"'a', 'b'", "73@1:3"},
      {"'a\nb': c", "73@2:2"},
      {"\"a\" b", "74@1:4"},
      {"\"a\"]", "74@1:3"},
      {"{\"a\" b}", "74@1:5"},

      // 75 to 81: escapes, at the opening quote.
      {"\"\\q\"", "75@1:0"},
      {"\"a\\", "75@1:0"},
      {"k: \"\\q\"", "75@1:3"},
      {"\"\\x4\"", "76@1:0"},
      {"\"\\u12\"", "76@1:0"},
      {"\"\\U1234567\"", "76@1:0"},
      {"\"\\uD83D\\u12\"", "77@1:0"},
      {"\"\\uD83D\\u0041\"", "78@1:0"},
      {"\"\\uD83D\"", "79@1:0"},
      {"\"\\uD83Dx\"", "79@1:0"},
      {"\"\\uDE00\"", "80@1:0"},
      {"\"\\U00110000\"", "81@1:0"},
      {"\"\\U0000D800\"", "81@1:0"},

      // 82 to 84: plain scalars.
      {"k: [a,\nb]", "82@2:0"},
      {"[a -,b]", "83@1:3"},
      {"[-]", "83@1:1"},
      {"[-, a]", "83@1:1"},
      {"k: a\n\tb", "84@1:3"},

      // 86 to 90: key and value indicators.
      {"a: ? b", "86@1:3"},
      {"{a:[b]}", "87@1:2"},
      {"{a:{b}}", "87@1:2"},
      {"[a:{b}]", "87@1:2"},
      {"key:\tvalue", "88@1:5"},
      {"key:\t\t1", "88@1:6"},
      {"key:\t-", "88@1:5"},
      {"[a\n: b]", "89@2:0"},
      {"a: b: c", "90@1:4"},
  };
  // Nesting and key-length limits.
  rows.push_back({std::string(256, '['), "61@1:255", "recursion limit exceeded at char 255 line 1 column 256"});
  rows.push_back({"a: 1\n" + std::string(1025, 'k') + ": v", "32@2:0"});
  rows.push_back({std::string(1025, 'k') + ": v", "90@1:1025"});
  return rows;
}

TEST(ScannerFailures, EveryReachableKindThroughBothInputs) {
  for (const FailureRow& row : failure_rows()) {
    SCOPED_TRACE(row.text.size() > 80 ? row.text.substr(0, 20) + "..." : row.text);
    const ScanResult text = scan_text(row.text);
    const ScanResult ring = scan_ring(row.text);
    EXPECT_EQ(failure_at(text), row.expected);
    EXPECT_EQ(failure_at(ring), row.expected);
    ASSERT_TRUE(text.failure.has_value());
    ASSERT_TRUE(ring.failure.has_value());
    // Same tokens before it and same failure through both inputs, character
    // index and payload included.
    EXPECT_EQ(ring.dump(), text.dump());
    EXPECT_FALSE(ring.failure->position.byte_offset.has_value());
    if (!row.display.empty()) {
      EXPECT_EQ(display_parse_failure(*text.failure), row.display);
    }
  }
}

// Inputs just on the accepted side of the rules above: each must scan to
// the end through both inputs.
TEST(ScannerFailures, NearMissesAreAccepted) {
  const std::vector<std::string> texts = {
      "key:\t\"v\"",                    // 88 wants a word character after the tab
      "key:\t!t v",
      "key: \tvalue",                   // a space follows the ':'
      "\xEF\xBB\xBF" "a",               // BOM at the start of the stream
      "...\n\xEF\xBB\xBF" "b",          // and after a document end marker
      "... # c",                        // 34 allows a comment
      "key: [\n]",                      // 35 lets ']' stand left of the indentation
      "k:\n  v: '1'\n \t# c\n  w: 2",   // 39 only for content after the tab
      "k:\n  v: '1'\n \t\n  w: 2",
      "\t{a: 1}",                       // 39 not for a flow collection
      "\tx",                            // nor a scalar
      "\t# c\na: 1",                    // nor a tab on a line before the collection
      "- foo:\t bar\n-\tbaz",           // nor a tab after an indicator
      "k: a b # c\nd: 1",               // 40: not deeper than the mapping
      "k: a b # c\n\n  d",              // 40: not the very next line
      "k: a b # c\n  : x",              // 40: a value indicator follows
      "%YAML 123456789.1",              // 47 from the tenth digit on
      "!a%F0%9F%98%80 x",               // a valid four-byte escape
      "!a%F4%8F%BF%BF x",               // U+10FFFF, the last one
      "!a%ED%9F%BF%EE%80%80 x",         // either side of the surrogates
      "!a%DF%BF%E0%A0%80 x",            // shortest forms at the boundaries
      "[!a, b]",                        // 50: ',' ends a tag in flow context
      "| # c\n  a",                     // 42 only without a blank
      "|\n  \n---\n",                   // 68: a document marker ends the scalar
      "|\n  \n# c\n",                   // and so does a comment
      "'a\n---b'",                      // 69 needs a blank after the marker
      "k: 'a\n b'",                     // 72 compares with the mapping's column
      "k: 'a\n'",                       // the closing quote is exempt
      "a:\n  k: 'x\n  \ty'",            // 71 compares with the mapping's column
      "{'a\nb': c}",                    // 73: a key may span lines in flow
      "['a', 'b']",
      "{\"a\":[b]}",                    // 87: adjacent ':' after a quoted key
      "{[a]:b}",
      "[a: b]",
      "a: 1\n" + std::string(1024, 'k') + ": v",  // 32 and 90 from 1025 on
      std::string(1024, 'k') + ": v",
      std::string(255, '[') + std::string(255, ']'),  // 61 from the 256th
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size() > 80 ? text.substr(0, 20) + "..." : text);
    const ScanResult t = scan_text(text);
    EXPECT_EQ(failure_at(t), "ok");
    EXPECT_EQ(scan_ring(text).dump(), t.dump());
  }
}

// ---------------------------------------------------------------------------
// Failures are sticky: once next_token fails, every later call returns the
// same failure, and the scanner never resumes.

template <class S>
void expect_sticky(S& scanner, const std::string& expected) {
  std::optional<ParseFailure> first;
  for (int i = 0; i < 1000 && !first; ++i) {
    Expected<Token> t = scanner.next_token();
    if (!t.ok()) {
      first = t.failure();
    } else {
      ASSERT_NE(t->kind, TokenKind::StreamEnd) << "scanned to the end without failing";
    }
  }
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::to_string(static_cast<int>(first->kind)) + "@" + std::to_string(first->position.line) +
                ":" + std::to_string(first->position.column),
            expected);
  EXPECT_TRUE(scanner.failed());
  for (int again = 0; again < 3; ++again) {
    SCOPED_TRACE(again);
    Expected<Token> t = scanner.next_token();
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.failure().kind, first->kind);
    EXPECT_EQ(t.failure().position, first->position);
    EXPECT_EQ(display_parse_failure(t.failure()), display_parse_failure(*first));
  }
}

// Tokens still held in the queue when the scan fails come out before the
// failure. Here they wait behind a key candidate that only a ':' could
// decide: a whole flow collection, or an anchor and a tag.
TEST(ScannerFailures, TokensQueuedBeforeTheFailureStillComeOut) {
  struct Row {
    std::string text;
    std::string held;      // kinds still queued when the failure was met
    std::string expected;  // the failure
  };
  const std::vector<Row> rows = {
      {"[a, &x !t b", "FlowSequenceStart Scalar(a) FlowEntry Anchor(x) Tag Scalar(b)", "60@1:0"},
      {"{a: 1, &k b c",
       "FlowMappingStart Key Scalar(a) Value Scalar(1) FlowEntry Anchor(k) Scalar(b c)", "60@1:0"},
      {"&a !t x\x01", "Anchor(a) Tag", "37@1:6"},
  };
  auto check = [](auto& scanner, const Row& row) {
    std::string taken;
    Status s;
    for (int i = 0; i < 1000; ++i) {
      s = scanner.fetch_more_tokens();
      if (!s.ok()) break;
      ASSERT_NE(scanner.front_token().kind, TokenKind::StreamEnd);
      scanner.dequeue_token();
    }
    ASSERT_FALSE(s.ok());
    ASSERT_GT(scanner.queue_length(), 0u);
    ScanResult rest;
    for (int i = 0; i < 1000; ++i) {
      Expected<Token> t = scanner.next_token();
      if (!t.ok()) {
        rest.failure = t.failure();
        break;
      }
      rest.tokens.push_back(std::move(t).value());
    }
    EXPECT_EQ(kinds(rest), row.held);
    EXPECT_EQ(failure_at(rest), row.expected);
    EXPECT_EQ(scanner.queue_length(), 0u);
    Expected<Token> again = scanner.next_token();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(display_parse_failure(again.failure()), display_parse_failure(*rest.failure));
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    {
      SCOPED_TRACE("whole text");
      TextScanner s(TextInput(row.text), true);
      check(s, row);
    }
    {
      SCOPED_TRACE("ring");
      StreamScanner s(StreamInput(std::make_unique<StringBlockSource>(row.text)), true);
      check(s, row);
    }
  }
}

TEST(ScannerFailures, FailureIsStickyOnEveryLaterCall) {
  struct Row {
    std::string text;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"'abc", "70@1:0"},
      {"a: b: c", "90@1:4"},
      {"key: [a, b}\nmore: 1", "59@1:5"},
      {"- x\n- y\n- !a%C0%80 z\n- w", "56@3:2"},
      {"a: 1\nb\nc: 2", "32@2:0"},
      {"[a, b", "60@1:0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    {
      SCOPED_TRACE("whole text");
      TextScanner s(TextInput(row.text), true);
      expect_sticky(s, row.expected);
    }
    {
      SCOPED_TRACE("ring");
      StreamScanner s(StreamInput(std::make_unique<StringBlockSource>(row.text)), true);
      expect_sticky(s, row.expected);
    }
  }
}

// The whole-text input decodes without checks, so a text that is not
// well-formed UTF-8 is refused before any token, at its first bad byte.
TEST(ScannerFailures, IllFormedUtf8IsRefusedBeforeAnyToken) {
  struct Row {
    std::string text;
    std::string expected;  // kind@line:col
    uint64_t byte;
  };
  const std::vector<Row> rows = {
      {"a: \xC3", "2@1:3", 3},                       // cut short at the very end
      {"a: b\nc: \xED\xA0\x80x", "2@2:3", 8},         // a surrogate
      {"- x\r\n- \xFF", "2@2:2", 7},                  // CR LF is one break
      {"k: 'caf\xC3\xA9'\n\x80", "2@2:0", 11},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    TextScanner s(TextInput(row.text), true);
    Expected<Token> first = s.next_token();
    ASSERT_FALSE(first.ok()) << "a token came out of an ill-formed text";
    EXPECT_EQ(first.failure().position.byte_offset, row.byte);
    EXPECT_EQ(display_parse_failure(first.failure()).rfind("input decoding error: invalid UTF-8 at byte " +
                                                           std::to_string(row.byte), 0),
              0u);
    expect_sticky(s, row.expected);
  }
}

}  // namespace
}  // namespace kerval::testing
