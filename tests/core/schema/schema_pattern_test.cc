// Rule patterns: what they match once compiled (the dialect's meaning, not
// RE2's where the two differ) and which patterns are refused.
#include "core/schema/schema_pattern.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "core/schema/schema_language.h"

namespace vesk {
namespace {

struct MatchRow {
  std::string pattern;
  std::string text;
  bool matches;
};

void expect_matches(const MatchRow& row) {
  SCOPED_TRACE("pattern '" + row.pattern + "' on '" + row.text + "'");
  Result<SchemaRule, std::string> rule = compile_schema_rule(row.pattern, RuleType::Str);
  ASSERT_TRUE(rule.ok()) << rule.error();
  EXPECT_EQ(rule.value().matches(row.text), row.matches);
}

TEST(SchemaPattern, EverydayPatternsKeepTheirMeaning) {
  const MatchRow rows[] = {
      {"^[0-9]+$", "0042", true},
      {"^[0-9]+$", "42a", false},
      {"x", "box", true},  // a search, not a full match
      {"(?i)^abc$", "AbC", true},
      {"(?i)^straße$", "STRASSE", false},  // simple case folding only
      {"(?i)^σ$", "Σ", true},
      {"a.b", "a\nb", false},
      {"(?s)a.b", "a\nb", true},
      {"^b", "a\nb", false},
      {"(?m)^b$", "a\nb\nc", true},
      {"^a$", "a\n", false},  // "$" is the end of the text only
      {"\\Aab\\z", "ab", true},
      {"(?U)^a+", "aaa", true},
      {"^(?P<year>[0-9]{4})$", "2024", true},
      {"^[[:alpha:]]+$", "abc", true},
      {"^[[:^digit:]]+$", "abc", true},
      {"^\\x{e9}\\xE9$", "éé", true},
      {"^\\pL\\p{Lu}$", "aB", true},
      {"^\\p{Greek}+$", "αβγ", true},
      {"^\\p{^Greek}$", "a", true},
      {"^[\\]a-]+$", "]-a", true},
      {"^[]a]+$", "]a", true},
      {"^[^]a]$", "b", true},
      {"^\\.\\#\\&\\-\\~$", ".#&-~", true},
  };
  for (const MatchRow& row : rows) expect_matches(row);
}

TEST(SchemaPattern, PerlClassesAreUnicode) {
  const MatchRow rows[] = {
      {"^\\d+$", "42", true},
      {"^\\d+$", "٣٤", true},  // Arabic-Indic digits
      {"^\\d$", "x", false},
      {"^\\D$", "x", true},
      {"^\\D$", "٣", false},
      {"^\\s$", "\t", true},
      {"^\\s$", "\xc2\x85", true},  // U+0085
      {"^\\s$", "\xc2\xa0", true},  // U+00A0
      {"^\\s$", "\xe3\x80\x80", true},  // U+3000
      {"^\\s$", "\xe2\x80\x8b", false},  // U+200B is not White_Space
      {"^\\S$", "\xe2\x80\x8b", true},
      {"^\\S$", "\xe2\x80\xa8", false},  // U+2028
      {"^\\w+$", "héllo_日本9", true},
      {"^\\w+$", "e\xcc\x81", true},  // combining acute accent
      {"^\\w$", "-", false},
      {"^\\W$", "-", true},
      {"^\\W$", "é", false},
      {"(?i)^\\W$", "s", false},
      {"(?i)^\\W$", "K", false},
      // Inside classes, negated classes included.
      {"^[\\dx]+$", "٣x4", true},
      {"^[\\s,]+$", " ,\xe2\x80\x83", true},
      {"^[^\\s]+$", "a\xe2\x80\x83" "b", false},
      {"^[^\\S]$", "\xe2\x80\x83", true},
      {"^[^\\S]$", "a", false},
      {"^[\\S]$", "\xe3\x80\x80", false},
      {"(?i)^[\\S]$", "\xe3\x80\x80", false},
      {"^[^\\D]$", "٣", true},
      {"^[^\\w]$", "é", false},
      {"^[^\\w]$", "!", true},
      {"^[\\W]$", "!", true},
      {"^[\\Wa]+$", "!a-", true},
      {"^[\\Wa]+$", "!b", false},
      {"(?i)^[\\Wa]$", "s", false},
  };
  for (const MatchRow& row : rows) expect_matches(row);
}

TEST(SchemaPattern, RewrittenSyntax) {
  const MatchRow rows[] = {
      // Named groups in both spellings.
      {"^(?<year>\\d{4})-(?P<month>\\d\\d)$", "2024-05", true},
      // \u and \U escapes, inside classes too.
      {"^\\u00e9$", "é", true},
      {"^\\u{1F600}$", "\xf0\x9f\x98\x80", true},
      {"^\\U0001F600$", "\xf0\x9f\x98\x80", true},
      {"^\\U{e9}$", "é", true},
      {"^[\\u0041-\\u005A]+$", "ABC", true},
      {"^[\\u0041-\\u005A]+$", "abc", false},
      // Extended mode: blanks and comments go, escaped blanks stay.
      {"(?x) ^ a  b # a comment\n c $", "abc", true},
      {"(?x)^a\\ b$", "a b", true},
      {"(?x)^a\\ b$", "ab", false},
      {"(?x)^[a b]+$", "ab", true},
      {"(?x)^[a b]$", " ", false},
      {"(?x)^a\xe3\x80\x80" "b$", "ab", true},  // any White_Space is a blank
      {"(?x)^a\\#b$", "a#b", true},
      {"(?ix)^A B$", "ab", true},
      // The mode ends with its group.
      {"^(?x:a b) c$", "ab c", true},
      {"^((?x) a) b$", "a b", true},
      {"^a(?x) b$", "ab", true},
      {"(?x)^a(?-x) b$", "a b", true},
      {"(?u)^\\w$", "é", true},
      {"(?iu:^A$)", "a", true},
      // Property names in their long and loose forms.
      {"^\\p{Letter}+$", "héllo", true},
      {"^\\p{Uppercase_Letter}$", "É", true},
      {"^\\p{lu}$", "É", true},
      {"^\\p{Decimal Number}$", "٣", true},
      {"^\\p{gc=Nd}$", "٣", true},
      {"^\\P{gc=Nd}$", "٣", false},
      {"^\\p{greek}$", "α", true},
      {"^\\p{sc=Greek}$", "α", true},
      {"^\\p{Script=greek}$", "a", false},
      {"^\\p{old italic}$", "\xf0\x90\x8c\x80", true},  // U+10300
      {"^\\p{White_Space}$", "\xe3\x80\x80", true},
      {"^\\P{White_Space}$", "a", true},
      {"^[^\\P{White_Space}]$", "a", false},
      {"^\\p{ASCII}+$", "abc", true},
      {"^\\p{ASCII}$", "é", false},
      {"^\\p{Any}$", "é", true},
      // Word boundaries look at ASCII word characters (see schema_pattern.h).
      {"\\bcat\\b", "a cat!", true},
      {"\\bcat\\b", "concat", false},
      {"\\Bcat", "concat", true},
      {"\\bé", "é", false},
  };
  for (const MatchRow& row : rows) expect_matches(row);
}

// Refused before RE2 sees them: RE2 would accept most of these with another
// meaning.
TEST(SchemaPattern, RefusesWhatRe2WouldMisread) {
  const char* refused[] = {
      "[a[b]]",          "[a-z&&[^aeiou]]", "[a&&b]",    "[0-9--4]", "[a~~b]",
      "\\<word",         "word\\>",         "[\\<]",     "\\b{start}x", "\\Qa.b\\E",
      "a\\Eb",           "\\C",             "\\101",     "\\0",      "(a)\\1",
      "[\\1]",           "(?-u)\\w",        "(?i-u:a)",  "[^\\W\\d_]", "^\\u12$",
      "\\u{110000}",     "\\u{D800}",       "\\uZZZZ",   "\\u{}",    "\\U0001F60",
  };
  for (const char* pattern : refused) {
    SCOPED_TRACE(pattern);
    Result<std::string, PatternRefusal> translated = translate_schema_pattern(pattern);
    ASSERT_FALSE(translated.ok()) << "translated to " << translated.value();
    EXPECT_FALSE(translated.error().reason.empty());
  }
}

// The compile failure text: the fixed prefix, the pattern as written, then
// a reason from RE2 or from the refusal.
TEST(SchemaPattern, CompileFailuresNameThePattern) {
  const char* invalid[] = {
      "[a",        "(",          "a)",        "a{2,1}",     "(?=a)", "(?<=a)b", "(?<!a)b",
      "(?P=n)",    "\\p{NoSuchProperty}",     "\\p{gc=Greek}", "\\",  "\\e",     "\\Z",
      "(?R)a",     "(?i-)a",     "[[:foo:]]", "[a[b]]",     "\\Qa\\E",
  };
  for (const char* pattern : invalid) {
    SCOPED_TRACE(pattern);
    Result<SchemaRule, std::string> rule = compile_schema_rule(pattern, RuleType::Int);
    ASSERT_FALSE(rule.ok());
    const std::string prefix = std::string("invalid schema pattern '") + pattern + "': ";
    ASSERT_EQ(rule.error().rfind(prefix, 0), 0u) << rule.error();
    EXPECT_GT(rule.error().size(), prefix.size()) << rule.error();
  }
}

// Arbitrary patterns built from the characters the rewriting looks at: each
// compiles or fails with the usual text, and the rewriting never reads past
// the pattern (the sanitizer builds catch that).
TEST(SchemaPattern, ArbitraryPatternsCompileOrFailCleanly) {
  const std::string_view alphabet[] = {
      "\\", "[", "]", "(", ")", "?", ":", "<", ">", "P", "p", "{", "}", "^", "$", "-", "&",
      "~", "#", "x", "u", "U", "i", "a", "d", "W", "s", "b", "0", "1", "=", "!", "*", "+",
      "|", ".", " ", "\n", "é", "\xe3\x80\x80", "L", "_",
  };
  std::mt19937 random(20240517);
  std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
  std::uniform_int_distribution<size_t> length(1, 14);
  for (int n = 0; n < 20000; ++n) {
    std::string pattern;
    for (size_t i = length(random); i > 0; --i) pattern += alphabet[pick(random)];
    Result<SchemaRule, std::string> rule = compile_schema_rule(pattern, RuleType::Str);
    if (rule.ok()) {
      rule.value().matches("some text é 123");
    } else {
      ASSERT_EQ(rule.error().rfind("invalid schema pattern '" + pattern + "': ", 0), 0u)
          << rule.error();
    }
  }
}

}  // namespace
}  // namespace vesk
