// The scalar writers: the automatic style, quoting and escapes, folding at
// the width, and block scalar headers and bodies.
#include "core/emit/scalar_writers.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

std::string auto_style(std::string_view text, size_t fold_width = 0, size_t width = 80,
                       ScalarContext context = ScalarContext::Block, size_t column = 0) {
  ScalarSlot slot;
  slot.context = context;
  slot.fold_width = fold_width;
  slot.width = width;
  slot.column = column;
  slot.indicator_base = column;
  std::string out;
  write_scalar_auto_style(out, text, slot);
  return out;
}

std::string in_style(std::string_view text, ScalarNotation style,
                     ChompingMode chomping = ChompingMode::Clip, size_t column = 0,
                     size_t indent = 2) {
  ScalarSlot slot;
  slot.column = column;
  slot.indicator_base = column;
  slot.indent = indent;
  std::string out;
  write_scalar_in_style(out, text, style, chomping, slot);
  return out;
}

std::string written_quoted(std::string_view text) {
  std::string out;
  write_double_quoted(out, text);
  return out;
}

// Each row pairs an input with the exact text written in a Block slot with no folding. YAML
// booleans, nulls and numbers such as "yes", "null" and "-.inf" stay plain. Quoting is needed
// where ": " or " #" would end the text, or where a leading indicator would be read. Double quotes
// are chosen, except for "C: \dir": its backslash, which double quotes would have to escape, is
// kept as is by single quotes.
TEST(ScalarWriterTest, AutomaticStyle) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"abc123", "abc123"},
      {"hello world", "hello world"},
      {"it's", "it's"},
      {"back\\slash", "back\\slash"},
      {"yes", "yes"},
      {"no", "no"},
      {"true", "true"},
      {"null", "null"},
      {"12", "12"},
      {"-12", "-12"},
      {"1.5e3", "1.5e3"},
      {"-.inf", "-.inf"},
      {"+x", "+x"},
      {"(x", "(x"},
      {"=x", "=x"},
      {"~x", "~x"},
      {"a\u00a0", "a\u00a0"},
      {"a: b", "\"a: b\""},
      {"a:\tb", "\"a:\\tb\""},
      {"key:", "\"key:\""},
      {"x #y", "\"x #y\""},
      {"#x", "\"#x\""},
      {":x", "\":x\""},
      // A ':' or '#' inside a word ends nothing: URLs and paths stay plain.
      {"x#y", "x#y"},
      {"see https://example.com/a/b?q=1#top", "see https://example.com/a/b?q=1#top"},
      {"C:\\dir", "C:\\dir"},
      {"C: \\dir", "'C: \\dir'"},
      {"a\nb", "\"a\\nb\""},
      {"-x", "\"-x\""},
      {"*x", "\"*x\""},
      {"&x", "\"&x\""},
      {"[x", "\"[x\""},
      {"@x", "\"@x\""},
      {"%x", "\"%x\""},
      {"`x", "\"`x\""},
      {"|x", "\"|x\""},
      // Beyond the indicators: texts that would not read back as themselves.
      {"", "\"\""},
      {" lead", "\" lead\""},
      {"trail\t", "\"trail\\t\""},
      {" 42 ", "\" 42 \""},
      {"---", "\"---\""},
      {"...", "\"...\""},
      {"... x", "\"... x\""},
      {"\ufeffx", "\"\\ufeffx\""},
      // A document of Unicode white space alone would load as blank.
      {"\u3000", "\"\u3000\""},
      {"\u2028\u00a0", "\"\\L\u00a0\""},
      {"a\u2029b\\", "\"a\\Pb\\\\\""},
      {"bell\x07", "\"bell\\u0007\""},
      {"a\r\\b", "\"a\\r\\\\b\""},
  };
  // The input is streamed after a failure so the message names the row.
  for (const Case& c : cases) EXPECT_EQ(auto_style(c.text), c.written) << c.text;
}

// Commas, brackets, braces and '?' end nothing in a Block slot, so these texts stay plain there.
// Flow and FlowKey slots quote them.
TEST(ScalarWriterTest, FlowIndicatorsAreQuotedInFlowOnly) {
  for (const char* text : {"a,b", "a[b", "a]", "x{y", "x}", "a?b", "http://x"}) {
    EXPECT_EQ(auto_style(text), text);
    // The expected text is simply the input in double quotes. This holds only because none of
    // these inputs has a character that needs an escape.
    EXPECT_EQ(auto_style(text, 0, 80, ScalarContext::Flow), "\"" + std::string(text) + "\"");
    EXPECT_EQ(auto_style(text, 0, 80, ScalarContext::FlowKey), "\"" + std::string(text) + "\"");
  }
  // A last word "-" would stand right before the "," or bracket that ends
  // the scalar, where a reader takes it for an indicator.
  for (const char* text : {"a -", "a\t-"}) {
    EXPECT_EQ(auto_style(text), text);
    // Only a last word that is a lone dash forces quotes in flow. The lines below show that a dash
    // inside a word ("a-") or followed by more text ("a - b") stays plain.
    EXPECT_EQ(auto_style(text, 0, 80, ScalarContext::Flow), written_quoted(text));
  }
  EXPECT_EQ(auto_style("a-", 0, 80, ScalarContext::Flow), "a-");
  EXPECT_EQ(auto_style("a - b", 0, 80, ScalarContext::Flow), "a - b");
}

TEST(ScalarWriterTest, CommentTextEscapesWhatNoYamlTextHolds) {
  struct Case {
    std::string_view text;
    const char* written;
  } cases[] = {
      {"plain words\t# and | more \u00e9", "plain words\t# and | more \u00e9"},
      // A YAML 1.1 reader ends a line at U+2028 and U+2029.
      {"ls\u2028ps\u2029", "ls\\u2028ps\\u2029"},
      {"bell\x07 del\x7f nel\u0085", "bell\\u0007 del\\u007f nel\\u0085"},
      {std::string_view("nul\0 \ufeff\xff", 9), "nul\\u0000 \\ufeff\\xFF"},
      {"cr\rlf\n", "cr\\u000dlf\\u000a"},
  };
  for (const Case& c : cases) {
    std::string out;
    write_comment_text(out, c.text);
    // The escaped form is streamed because the input may hold a NUL or an invalid byte. The NUL
    // row's length of 9 is "nul\0 " (5 bytes), U+FEFF (3) and the 0xFF byte (1).
    EXPECT_EQ(out, c.written) << c.written;
  }
}

// written_notation keeps the wanted style unless the text or context forbids it. Single quotes
// give way to double for a line feed, a control character or NEL, but not for a tab. Literal and
// folded give way to double for CR or DEL, and outside a Block context. Plain gives way to single
// quotes, or to double quotes when a backslash comes with a line feed.
TEST(ScalarWriterTest, WrittenNotationKeepsStylesThatCarryTheText) {
  using N = ScalarNotation;
  struct Case {
    const char* text;
    N wanted;
    ScalarContext context;
    N written;
  } cases[] = {
      {"a b", N::SingleQuoted, ScalarContext::Block, N::SingleQuoted},
      {"a\nb", N::SingleQuoted, ScalarContext::Block, N::DoubleQuoted},
      {"a\x01", N::SingleQuoted, ScalarContext::Block, N::DoubleQuoted},
      {"a\u0085", N::SingleQuoted, ScalarContext::Block, N::DoubleQuoted},
      {"a\tb", N::SingleQuoted, ScalarContext::Block, N::SingleQuoted},
      {"a\nb", N::Literal, ScalarContext::Block, N::Literal},
      {"a\nb", N::Folded, ScalarContext::Block, N::Folded},
      {"a\r\nb", N::Literal, ScalarContext::Block, N::DoubleQuoted},
      {"a\x7f", N::Folded, ScalarContext::Block, N::DoubleQuoted},
      {"a\nb", N::Literal, ScalarContext::Flow, N::DoubleQuoted},
      {"a\nb", N::Literal, ScalarContext::BlockKey, N::DoubleQuoted},
      {"a\\b\nc", N::Plain, ScalarContext::Block, N::DoubleQuoted},
      {"a: \\b", N::Plain, ScalarContext::Block, N::SingleQuoted},
      {"a:\\b", N::Plain, ScalarContext::Block, N::Plain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written_notation(c.text, c.wanted, c.context), c.written) << c.text;
  }
}

TEST(ScalarWriterTest, QuotedForms) {
  std::string out;
  write_single_quoted(out, "it's");
  EXPECT_EQ(out, "'it''s'");
  out.clear();
  write_single_quoted(out, "two\nlines");
  EXPECT_EQ(out, "\"two\\nlines\"");

  struct Case {
    std::string_view text;
    const char* written;
  } escapes[] = {
      {std::string_view("\0", 1), "\"\\0\""},
      {"\b\t\n\f\r\x1b", "\"\\b\\t\\n\\f\\r\\e\""},
      {"\"/\\", "\"\\\"/\\\\\""},
      {"\x07\x7f", "\"\\u0007\\u007f\""},
      {"\u0085\u009f", "\"\\u0085\\u009f\""},
      {"\u00a0\u2028\u2029\U0001F600", "\"\u00a0\\L\\P\U0001F600\""},
      {"\ufeff\uffff", "\"\\ufeff\\uffff\""},
  };
  for (const Case& c : escapes) {
    out.clear();
    write_double_quoted(out, c.text);
    EXPECT_EQ(out, c.written) << c.written;
  }
}

TEST(ScalarWriterTest, FoldsPlainTextAtTheWidth) {
  // "alpha beta gamma" is 16 columns; adding " delta" would make 22, past 20, so the blank before
  // "delta" becomes the fold.
  EXPECT_EQ(auto_style("alpha beta gamma delta epsilon", 20, 20), "alpha beta gamma\n  delta epsilon");
  // "aaa bbb ccc" would be 11 columns against 10, so the first line stops at "aaa bbb". Each
  // continuation is "  " plus two words, 9 columns.
  EXPECT_EQ(auto_style("aaa bbb ccc ddd eee fff", 10, 10), "aaa bbb\n  ccc ddd\n  eee fff");
  // Continuation lines are indented from the slot's column.
  EXPECT_EQ(auto_style("aaa bbb ccc ddd eee fff", 10, 10, ScalarContext::Block, 4),
            "aaa bbb\n      ccc ddd\n      eee fff");
  const std::string long_text = [] {
    std::string t;
    for (int i = 0; i < 100; ++i) t += "word ";
    return t + "end";
  }();
  // With a fold width of 0 nothing folds, even for a text of over 500 columns against width 80.
  EXPECT_EQ(auto_style(long_text, 0, 80), long_text);
  // The first word alone passes 20 columns and has no fold point, so the whole text stays on one
  // line.
  EXPECT_EQ(auto_style(std::string(30, 'x') + " y", 20, 20), std::string(30, 'x') + " y");
  // A continuation without a fold point before its limit takes the rest.
  EXPECT_EQ(auto_style("ab " + std::string(12, 'c') + " d", 5, 6),
            "ab\n  " + std::string(12, 'c') + " d");
}

TEST(ScalarWriterTest, FoldsOnlyAtASingleSpaceBetweenWords) {
  // Runs of blanks, tabs and other spaces are never a fold point, and no
  // line starts with an indicator.
  EXPECT_EQ(auto_style("aaaa  bbbb  cccc", 6, 6), "aaaa  bbbb  cccc");
  EXPECT_EQ(auto_style("aaaa\t bbbb", 6, 6), "aaaa\t bbbb");
  EXPECT_EQ(auto_style("aaaa\u3000 bbbb \u00a0cccc", 6, 6), "aaaa\u3000 bbbb \u00a0cccc");
  EXPECT_EQ(auto_style("aaaa -bbbb ?cccc", 6, 6), "aaaa -bbbb ?cccc");
  // At width 12, "aaaa  bbbb cccc" (15 columns) folds only at the single blank before "cccc",
  // leaving "aaaa  bbbb" at 10 columns.
  EXPECT_EQ(auto_style("aaaa  bbbb cccc", 12, 12), "aaaa  bbbb\n  cccc");
}

TEST(ScalarWriterTest, FoldsNeverSplitACharacter) {
  std::string text;
  for (int i = 0; i < 25; ++i) text += "\u00e9\u00e9 ";  // 5 bytes a word and blank
  text.pop_back();
  // 25 words of 4 bytes joined by blanks make 124 bytes, so several folds are certain.
  const std::string folded = auto_style(text, 12, 12);
  std::string rejoined;
  size_t at = 0;
  while (at < folded.size()) {
    size_t end = folded.find('\n', at);
    std::string line = folded.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (at > 0) {
      ASSERT_TRUE(line.starts_with("  ")) << line;
      // The two-space indent is removed and the blank the fold replaced is put back. Rejoining
      // then rebuilds the input only if every fold replaced exactly one blank and split no UTF-8
      // sequence.
      line = " " + line.substr(2);
      // Bounds are in bytes: a continuation such as " éé éé" is 10 bytes, and the first line "éé
      // éé" is 9.
      ASSERT_LE(line.size(), 11u);
    } else {
      ASSERT_LT(line.size(), 12u);
    }
    rejoined += line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  EXPECT_EQ(rejoined, text);
}

// The header's chomping follows the text's final line feeds, not the asked mode. With no final
// line feed it is "-", with one it is clip, and with more it is "+", which also writes the extra
// empty lines after the body. An empty text writes the header alone. The indentation indicator
// here is 2, the slot's indent.
TEST(ScalarWriterTest, BlockScalarHeadersFollowTheText) {
  using N = ScalarNotation;
  using C = ChompingMode;
  struct Case {
    const char* text;
    N style;
    C chomping;
    const char* written;
  } cases[] = {
      {"a", N::Literal, C::Strip, "|-\n  a"},
      {"a\nb\n", N::Literal, C::Clip, "|\n  a\n  b"},
      {"a\n\n", N::Literal, C::Keep, "|+\n  a\n"},
      {"a\n", N::Literal, C::Keep, "|+\n  a"},
      {"a\n", N::Folded, C::Clip, ">\n  a"},
      {"", N::Literal, C::Clip, "|"},
      {"", N::Folded, C::Keep, ">+"},
      // The text's final line feeds decide where the node disagrees.
      {"a", N::Literal, C::Keep, "|-\n  a"},
      {"a\n", N::Literal, C::Strip, "|\n  a"},
      {"a\n\n\n", N::Literal, C::Clip, "|+\n  a\n\n"},
      {"\n", N::Literal, C::Clip, "|+\n"},
      // White space at the start of the first non-empty line asks for an
      // indentation indicator.
      {" a\nb\n", N::Literal, C::Clip, "|2\n   a\n  b"},
      {"\n\tx", N::Literal, C::Strip, "|2-\n\n  \tx"},
      {"  \nx\n", N::Folded, C::Clip, ">2\n    \n  x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_style(c.text, c.style, c.chomping), c.written) << c.text;
  }
  // Body lines are indented from the column; the indicator counts from the
  // same base and never passes 9.
  EXPECT_EQ(in_style("x\n", N::Literal, C::Clip, 6, 4), "|\n          x");
  // The indicator is 4, the indent counted from base 6; the text's own leading blank makes 11
  // spaces.
  EXPECT_EQ(in_style(" x\n", N::Literal, C::Clip, 6, 4), "|4\n           x");
  // An indent of 12 is capped at 9, so the body gets 9 spaces plus the text's blank.
  EXPECT_EQ(in_style(" x\n", N::Literal, C::Clip, 0, 12), "|9\n          x");
  // An indent of 0 still indents the body by one space, with no indicator.
  EXPECT_EQ(in_style("x\n", N::Literal, C::Clip, 0, 0), "|\n x");
}

// Folded bodies write each line feed between lines as an empty line, because a reader folds a
// single break into a space. The third row writes no empty lines: a more-indented line keeps its
// breaks on reading. Leading empty lines are written as they are, and a text without a final line
// feed gets "-".
TEST(ScalarWriterTest, FoldedTextIsWrittenToFoldBack) {
  using N = ScalarNotation;
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"a\nb\n", ">\n  a\n\n  b"},
      {"a\n\nb\n", ">\n  a\n\n\n  b"},
      {"a\n b\nc\n", ">\n  a\n   b\n  c"},
      {"\n\na b\nc", ">-\n\n\n  a b\n\n  c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_style(c.text, N::Folded), c.written) << c.text;
  }
  // Literal writes the lines as they are.
  EXPECT_EQ(in_style("a\nb\n", N::Literal), "|\n  a\n  b");
}

}  // namespace
}  // namespace vesk
