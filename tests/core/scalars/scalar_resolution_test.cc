/*
 * Checks how plain scalar texts resolve under the built-in schemas. They go through
 * resolve_json_scalar, resolve_core_scalar and resolve_yaml11_scalar, and again through
 * resolve_scalar with each SchemaHandle, which must agree with them; failsafe keeps every text.
 * One row table gives the expected cell for each reading, compared with Reads, so a text result
 * must be a view of the input itself. Separate tests pin the NaN bits core produces, the exact
 * special-float spellings and independence from the LC_NUMERIC locale. A last table checks which
 * texts plain_scalar_needs_quotes says cannot be written plain.
 */
#include "core/scalars/scalar_resolution.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>

#include "core/schema/schema.h"
#include "resolved_scalar_matchers.h"

namespace vesk {
namespace {

using testing::B;
using testing::F;
using testing::I;
using testing::kNull;
using testing::kText;
using testing::Reads;
using testing::Want;

// Expected cells for the range edges and special floats; a NaN cell matches any NaN of the same
// sign.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// One plain scalar text and what the json, core and yaml1.1 readings make of
// it; failsafe keeps every text.
struct Row {
  // Kept as a std::string so SCOPED_TRACE can concatenate it; every reading views this same
  // buffer, which Reads checks for text cells.
  std::string text;
  // In this table json types nulls, bools, decimal integers and decimal floats only; prefixed
  // integers and special floats stay text.
  Want json;
  Want core;
  // yaml1.1 adds y, yes, on, n, no and off in three cases each, and otherwise matches core
  // throughout this table.
  Want yaml11;
};

const Row kRows[] = {
    // Nulls, including texts that trim to nothing under Unicode White_Space.
    {"", kNull, kNull, kNull},
    {"   ", kNull, kNull, kNull},
    {"\t\r\n", kNull, kNull, kNull},
    {"\u3000\u00A0\u2028", kNull, kNull, kNull},
    {"~", kNull, kNull, kNull},
    {" ~ ", kNull, kNull, kNull},
    {"null", kNull, kNull, kNull},
    {"Null", kNull, kNull, kNull},
    {"NULL", kNull, kNull, kNull},
    {"nULL", kText, kText, kText},
    {"~~", kText, kText, kText},
    // Bools in every spelling the readings list.
    {"true", B(true), B(true), B(true)},
    {"True", B(true), B(true), B(true)},
    {"TRUE", B(true), B(true), B(true)},
    {"false", B(false), B(false), B(false)},
    {"False", B(false), B(false), B(false)},
    {"FALSE", B(false), B(false), B(false)},
    {" true\n", B(true), B(true), B(true)},
    {"tRUE", kText, kText, kText},
    {"y", kText, kText, B(true)},
    {"Y", kText, kText, B(true)},
    {"yes", kText, kText, B(true)},
    {"Yes", kText, kText, B(true)},
    {"YES", kText, kText, B(true)},
    {"yEs", kText, kText, kText},
    {"on", kText, kText, B(true)},
    {"On", kText, kText, B(true)},
    {"ON", kText, kText, B(true)},
    {"oN", kText, kText, kText},
    {"n", kText, kText, B(false)},
    {"N", kText, kText, B(false)},
    {"no", kText, kText, B(false)},
    {"No", kText, kText, B(false)},
    {"NO", kText, kText, B(false)},
    {"off", kText, kText, B(false)},
    {"Off", kText, kText, B(false)},
    {"OFF", kText, kText, B(false)},
    {" off ", kText, kText, B(false)},
    // Decimal integers, signs and the 64-bit limits.
    {"0", I(0), I(0), I(0)},
    {"-0", I(0), I(0), I(0)},
    {"007", I(7), I(7), I(7)},
    {"010", I(10), I(10), I(10)},
    {"+7", I(7), I(7), I(7)},
    {"-17", I(-17), I(-17), I(-17)},
    {" 42 ", I(42), I(42), I(42)},
    {"\u00A042\u2003", I(42), I(42), I(42)},
    {"9223372036854775807", I(kMax), I(kMax), I(kMax)},
    {"+9223372036854775807", I(kMax), I(kMax), I(kMax)},
    {"9223372036854775808", kText, kText, kText},
    {"-9223372036854775808", I(kMin), I(kMin), I(kMin)},
    {"-9223372036854775809", kText, kText, kText},
    {"99999999999999999999999", kText, kText, kText},
    {"9999999999999999999", kText, kText, kText},
    {"-999999999999999999", I(-999999999999999999), I(-999999999999999999),
     I(-999999999999999999)},
    {"00000000000000000000042", I(42), I(42), I(42)},
    {"1_000", kText, kText, kText},
    {"1,000", kText, kText, kText},
    {"1 000", kText, kText, kText},
    {"12abc", kText, kText, kText},
    {"+", kText, kText, kText},
    {"-", kText, kText, kText},
    {"+-1", kText, kText, kText},
    {"--1", kText, kText, kText},
    {"\u0663", kText, kText, kText},  // ARABIC-INDIC DIGIT THREE is not a digit here
    // Prefixed integers: core and yaml1.1 only; a prefixed text is an integer
    // or text, never a float.
    {"0x1F", kText, I(31), I(31)},
    {"0X1f", kText, I(31), I(31)},
    {"0xe5", kText, I(229), I(229)},
    {"0o17", kText, I(15), I(15)},
    {"0O17", kText, I(15), I(15)},
    {"0x-1f", kText, I(-31), I(-31)},
    {"0x+1f", kText, I(31), I(31)},
    {"0x7FFFFFFFFFFFFFFF", kText, I(kMax), I(kMax)},
    {"0x8000000000000000", kText, kText, kText},
    {"0x-8000000000000000", kText, I(kMin), I(kMin)},
    {"0o777777777777777777777", kText, I(kMax), I(kMax)},
    {"0o1000000000000000000000", kText, kText, kText},
    {"0x", kText, kText, kText},
    {"0o", kText, kText, kText},
    {"0x-", kText, kText, kText},
    {"0o8", kText, kText, kText},
    {"0xg", kText, kText, kText},
    {"0x1.5", kText, kText, kText},
    {"0o1e3", kText, kText, kText},
    {"0b101", kText, kText, kText},
    {"-0x1F", kText, kText, kText},
    {"0x1_F", kText, kText, kText},
    // Floats: mantissas, exponents, rounding, overflow and underflow.
    {"1.5", F(1.5), F(1.5), F(1.5)},
    {"-1.5", F(-1.5), F(-1.5), F(-1.5)},
    {"+1.5", F(1.5), F(1.5), F(1.5)},
    {"1.", F(1.0), F(1.0), F(1.0)},
    {".5", F(0.5), F(0.5), F(0.5)},
    {"-.5", F(-0.5), F(-0.5), F(-0.5)},
    {"0.1", F(0.1), F(0.1), F(0.1)},
    {"-0.0", F(-0.0), F(-0.0), F(-0.0)},
    {"1e3", F(1000.0), F(1000.0), F(1000.0)},
    {"1E3", F(1000.0), F(1000.0), F(1000.0)},
    {"1e+3", F(1000.0), F(1000.0), F(1000.0)},
    {"2.5e-3", F(0.0025), F(0.0025), F(0.0025)},
    {"1.7976931348623157e308", F(1.7976931348623157e308), F(1.7976931348623157e308),
     F(1.7976931348623157e308)},
    {"1.7976931348623159e308", F(kInf), F(kInf), F(kInf)},
    {"4.9e-324", F(4.9e-324), F(4.9e-324), F(4.9e-324)},
    {"1e400", F(kInf), F(kInf), F(kInf)},
    {"-1e400", F(-kInf), F(-kInf), F(-kInf)},
    {"1e-400", F(0.0), F(0.0), F(0.0)},
    {"-1e-400", F(-0.0), F(-0.0), F(-0.0)},
    {"0.0000000000000000000000000000001e330", F(1e299), F(1e299), F(1e299)},
    {"100000000000000000000000000000000e-350", F(1e-318), F(1e-318), F(1e-318)},
    {"1e99999999999999999999", F(kInf), F(kInf), F(kInf)},
    {"0e99999999999999999999", F(0.0), F(0.0), F(0.0)},
    {"9223372036854775808.0", F(9223372036854775808.0), F(9223372036854775808.0),
     F(9223372036854775808.0)},
    {".", kText, kText, kText},
    {"e5", kText, kText, kText},
    {"1e", kText, kText, kText},
    {"1e+", kText, kText, kText},
    {"1..5", kText, kText, kText},
    {"1.5.2", kText, kText, kText},
    {"1e5.5", kText, kText, kText},
    {"1.5e3e2", kText, kText, kText},
    {"1_0.5", kText, kText, kText},
    {"0x1p3", kText, kText, kText},
    {"1.5 e3", kText, kText, kText},
    // Special floats: core and yaml1.1 only, in the listed spellings.
    {"inf", kText, F(kInf), F(kInf)},
    {"Inf", kText, F(kInf), F(kInf)},
    {"INF", kText, F(kInf), F(kInf)},
    {".inf", kText, F(kInf), F(kInf)},
    {".Inf", kText, F(kInf), F(kInf)},
    {".INF", kText, F(kInf), F(kInf)},
    {" .inf ", kText, F(kInf), F(kInf)},
    {"-inf", kText, F(-kInf), F(-kInf)},
    {"-Inf", kText, F(-kInf), F(-kInf)},
    {"-INF", kText, F(-kInf), F(-kInf)},
    {"-.inf", kText, F(-kInf), F(-kInf)},
    {"-.Inf", kText, F(-kInf), F(-kInf)},
    {"-.INF", kText, F(-kInf), F(-kInf)},
    {"nan", kText, F(kNaN), F(kNaN)},
    {"NaN", kText, F(kNaN), F(kNaN)},
    {"NAN", kText, F(kNaN), F(kNaN)},
    {".nan", kText, F(kNaN), F(kNaN)},
    {".NaN", kText, F(kNaN), F(kNaN)},
    {".NAN", kText, F(kNaN), F(kNaN)},
    {"+.inf", kText, kText, kText},
    {"+inf", kText, kText, kText},
    {"infinity", kText, kText, kText},
    {"Infinity", kText, kText, kText},
    {".iNf", kText, kText, kText},
    {"nAn", kText, kText, kText},
    {"-nan", kText, kText, kText},
    {"-.nan", kText, kText, kText},
    // Ordinary texts.
    {"hello", kText, kText, kText},
    {"True!", kText, kText, kText},
    {"nine", kText, kText, kText},
    {"- item", kText, kText, kText},
    {"日本語", kText, kText, kText},
    // Typed values behind or before White_Space that is not ASCII, and texts
    // whose first letter only the yaml1.1 words share.
    {"\u00A0true", B(true), B(true), B(true)},
    {"\u2028 12\u3000", I(12), I(12), I(12)},
    {"\u0085yes", kText, kText, B(true)},
    {"Off\u00A0", kText, kText, B(false)},
    {"oak", kText, kText, kText},
    {"\u00A0oak", kText, kText, kText},
};

// SCOPED_TRACE names the row text in every failure, and the streamed label names the reading.
TEST(ScalarResolution, TableUnderEveryBuiltInSchema) {
  for (const Row& row : kRows) {
    SCOPED_TRACE("text '" + row.text + "'");
    EXPECT_TRUE(Reads(row.text, resolve_json_scalar(row.text), row.json)) << "json";
    EXPECT_TRUE(Reads(row.text, resolve_core_scalar(row.text), row.core)) << "core";
    EXPECT_TRUE(Reads(row.text, resolve_yaml11_scalar(row.text), row.yaml11)) << "yaml1.1";
    // Through the handles, as documents use them.
    EXPECT_TRUE(Reads(row.text, resolve_scalar(SchemaHandle::failsafe(), row.text), kText))
        << "failsafe";
    // Each handle must give the same cell as the matching direct resolver.
    EXPECT_TRUE(Reads(row.text, resolve_scalar(SchemaHandle::json(), row.text), row.json));
    EXPECT_TRUE(Reads(row.text, resolve_scalar(SchemaHandle::core(), row.text), row.core));
    EXPECT_TRUE(Reads(row.text, resolve_scalar(SchemaHandle::yaml11(), row.text), row.yaml11));
  }
}

// Reads accepts any NaN of the wanted sign, so this test pins the whole pattern:
// 0x7FF8000000000000 is the positive quiet NaN with no payload bits.
TEST(ScalarResolution, CoreNaNIsThePositiveQuietNaN) {
  for (std::string_view text : {"nan", ".NaN", "NAN"}) {
    ResolvedScalar r = resolve_core_scalar(text);
    ASSERT_TRUE(std::holds_alternative<double>(r)) << text;
    EXPECT_EQ(std::bit_cast<uint64_t>(std::get<double>(r)), 0x7FF8000000000000u) << text;
  }
}

// There are three case forms of each of inf, nan, .inf, .nan, -inf and -.inf: 3 × 6 = 18. The
// predicate does not trim, so " inf" is refused, though " .inf " resolves to infinity in the row
// table.
TEST(ScalarResolution, SpecialFloatLiteralsAreExactlyTheEighteenSpellings) {
  const char* const kSpecial[] = {"inf",  "Inf",  "INF",  "nan",  "NaN",   "NAN",
                                  ".inf", ".Inf", ".INF", "-inf", "-Inf",  "-INF",
                                  ".nan", ".NaN", ".NAN", "-.inf", "-.Inf", "-.INF"};
  for (const char* text : kSpecial) EXPECT_TRUE(is_special_float_literal(text)) << text;
  for (const char* text : {"", "iNF", "+inf", "-nan", "-.nan", "infinity", " inf", "inf ",
                           "-.iNF", "..inf"}) {
    EXPECT_FALSE(is_special_float_literal(text)) << "'" << text << "'";
  }
}

// Switches LC_NUMERIC to an installed locale whose decimal separator is a
// comma; false, with the locale unchanged, when none is installed.
bool switch_to_a_decimal_comma_locale() {
  // Tried in order: a name setlocale rejects returns null and is skipped, and an installed locale
  // whose decimal_point is not "," is passed over.
  const char* const kCandidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                     "es_ES.UTF-8", "it_IT.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8",
                                     "pt_BR.UTF-8", "pl_PL.UTF-8", "de_DE",       "fr_FR"};
  for (const char* name : kCandidates) {
    if (std::setlocale(LC_NUMERIC, name) == nullptr) continue;
    if (std::string_view(std::localeconv()->decimal_point) == ",") return true;
  }
  // Resets to "C" so a candidate that installed without a comma does not stay active; the caller
  // then restores its own saved locale.
  std::setlocale(LC_NUMERIC, "C");
  return false;
}

// Texts must reach the reader untouched by the process locale: a locale that
// writes decimal commas must not change what "1.5" or "1,5" read as.
TEST(ScalarResolution, ReadingDoesNotDependOnTheLocale) {
  // Querying with nullptr returns a string that a later setlocale call may overwrite, so it is
  // copied before the switch; null falls back to "C".
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!switch_to_a_decimal_comma_locale()) {
    // Restored before GTEST_SKIP, which returns from the test body.
    std::setlocale(LC_NUMERIC, saved.c_str());
    GTEST_SKIP() << "no locale with a decimal comma is installed (tried de_DE, fr_FR, es_ES, "
                    "it_IT, nl_NL, ru_RU, pt_BR, pl_PL), so there is no locale to read under";
  }
  // The C library reads under the switched locale now; the readers must not.
  char* end = nullptr;
  const char* comma_text = "1,5";
  // Under the switched locale, strtod reads all three bytes of "1,5" as 1.5, which proves the
  // switch took effect before the readers are checked.
  EXPECT_EQ(std::strtod(comma_text, &end), 1.5);
  EXPECT_EQ(end, comma_text + 3);
  // Each resolver must read a dot as the decimal point and keep "1,5" as text; "1.000" is the
  // float 1.0, not the integer 1000 that a thousands-separator reading would give.
  for (auto resolve : {resolve_json_scalar, resolve_core_scalar, resolve_yaml11_scalar}) {
    EXPECT_TRUE(Reads("1.5", resolve("1.5"), F(1.5)));
    EXPECT_TRUE(Reads("-2.5e3", resolve("-2.5e3"), F(-2500.0)));
    EXPECT_TRUE(Reads("1,5", resolve("1,5"), kText));
    EXPECT_TRUE(Reads("1.000", resolve("1.000"), F(1.0)));
  }
  // Restores the saved locale so later tests read under it.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

struct QuoteRow {
  std::string text;
  // True when writing the text plain would not read back as the same string.
  bool needs_quotes;
};

// Quotes are needed for anything the core reading types, for White_Space at the edges and control
// characters, and for "---" or "..." followed by nothing, a space or a tab. They are also needed
// for byte-order marks, noncharacters and invalid UTF-8. The same goes for what yaml1.1 or a YAML
// 1.1 reader types: sexagesimal numbers, timestamps, "<<", "=", and underscored, binary or
// leading-zero numbers. "----" and "---x" stay plain because the marker is not followed by a
// space, a tab or the end.
const QuoteRow kQuoteRows[] = {
    // The core reading would type these.
    {"", true},
    {"~", true},
    {"true", true},
    {"null", true},
    {"1.5", true},
    {" 42 ", true},
    {"0x1F", true},
    {".inf", true},
    {"-9223372036854775808", true},
    // Edge spaces, control characters, C1 controls, no-break space.
    {"x ", true},
    {" x", true},
    {"a\tb", true},
    {"a\nb", true},
    {"a\rb", true},
    {"a\x01z", true},
    {"a\x7fz", true},
    {"a\u0085z", true},
    {"a\u009fz", true},
    {"a\u00A0z", true},
    // Document markers at the start would end the document when read back.
    {"---", true},
    {"--- x", true},
    {"---\tx", true},
    {"...", true},
    {"... x", true},
    // Byte-order marks, characters a YAML stream may not hold, broken UTF-8.
    {"\uFEFFx", true},
    {"a\uFEFF", true},
    {"a\uFFFEz", true},
    {"a\uFFFFz", true},
    {"a\xff", true},
    {"\xe3\x81", true},
    {"\xed\xa0\x80", true},  // an encoded surrogate
    // Plain texts: indicators are the emitter's concern, not this test's.
    {"a: b", false},
    {"#x", false},
    {"- item", false},
    {"----", false},
    {"---x", false},
    {"....", false},
    {"x ---", false},
    {"tRUE", false},
    // What the yaml1.1 schema or a YAML 1.1 reader types.
    {"yes", true},
    {"y", true},
    {"OFF", true},
    {"yes\u3000", true},  // the reading trims Unicode white space
    {"yesterday", false},
    {"offset", false},
    {"+.inf", true},
    {"1_000", true},
    {"+_0", true},
    {"+_", true},
    {"0_1e3", true},
    {"0777", true},
    {"0b101", true},
    {"10:30", true},
    {"1.", true},
    {".5", true},
    {"2024-01-15", true},
    {"2001-12-14 21:59:43.10 -5", true},
    {"<<", true},
    {"=", true},
    {"a\u2028b", true},
    {"a\u2029b", true},
    {"yes sir", false},
    {"1.2.3", false},
    {"2024-01", false},
    {"<<<", false},
    {"==", false},
    {"0b2", false},
    {"1:60", false},
    {"0x", false},
    {"12:30:45", true},
    {"2024-01-15 (monday)", false},
    {"3 apples", false},
    {".nan", true},
    {"-.INF", true},
    // Integers too wide for 64 bits are integers all the same.
    {"9223372036854775808", true},
    {"-0x1FFFFFFFFFFFFFFFFF", true},
    {"0x-1FFFFFFFFFFFFFFFFF", true},
    {"0o77777777777777777777777", true},
    {"123456789012345678901234567890x", false},
    {"hello world", false},
    {"日本語\u3000テキスト", false},
    {"a\u00A1z", false},
    {"\U0001F600", false},
};

TEST(PlainScalarNeedsQuotes, Table) {
  for (const QuoteRow& row : kQuoteRows) {
    EXPECT_EQ(plain_scalar_needs_quotes(row.text), row.needs_quotes) << "'" << row.text << "'";
  }
}

}  // namespace
}  // namespace vesk
