/*
 * Checks read_integer, which reads a text in a base the caller names, and read_float, which
 * accepts infinity and NaN words as well as decimal numbers. Each integer row gives a value, or
 * nullopt for a refusal. Float results are compared by bit pattern, so signed zeros and rounding
 * at the range edges count.
 */
#include "core/scalars/number_reading.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace vesk {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct IntegerRow {
  std::string text;
  int base;
  // nullopt means refused: a digit outside the base, a bare or doubled sign, any space, a "0x"
  // prefix, or a value past int64. Sixty-three 1s in base 2 are 2^63-1, kMax; a 1 with 63 zeros is
  // 2^63 and is refused, but negated it is kMin.
  std::optional<int64_t> want;
};

// The bases 2 and 8 and the edge of each base's range; base 10 and 16 are
// also covered through the scalar readings.
const IntegerRow kIntegerRows[] = {
    {"101", 2, 5},
    {"-101", 2, -5},
    {"2", 2, std::nullopt},
    {"111111111111111111111111111111111111111111111111111111111111111", 2, kMax},
    {"1000000000000000000000000000000000000000000000000000000000000000", 2, std::nullopt},
    {"-1000000000000000000000000000000000000000000000000000000000000000", 2, kMin},
    {"777", 8, 511},
    {"8", 8, std::nullopt},
    {"fF", 16, 255},
    {"-8000000000000000", 16, kMin},
    {"-8000000000000001", 16, std::nullopt},
    {"00000000000000000000000000000000000000001", 10, 1},
    {"18446744073709551616", 10, std::nullopt},  // wraps to 0 if overflow were missed
    {"", 10, std::nullopt},
    {"+", 10, std::nullopt},
    {"+-1", 10, std::nullopt},
    {"-+1", 10, std::nullopt},
    {"1 ", 10, std::nullopt},
    {" 1", 10, std::nullopt},
    {"0x10", 16, std::nullopt},
};

TEST(ReadInteger, Table) {
  for (const IntegerRow& row : kIntegerRows) {
    EXPECT_EQ(read_integer(row.text, row.base), row.want) << row.text << " base " << row.base;
  }
}

// The words accepted only by the float grammar itself (registered schemas'
// float rules use it directly), and the edges of the double range.
TEST(ReadFloat, WordsSignsAndRangeEdges) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Row {
    std::string text;
    double want;
  };
  // Out-of-range exponents saturate instead of failing: 1e400 gives infinity, 1e-400 gives a zero
  // that keeps the sign, and an exponent too long for any integer type still gives 0.0.
  const Row rows[] = {
      {"inf", kInf},       {"-Infinity", -kInf}, {"INFINITY", kInf},   {"+inf", kInf},
      {"+1.5", 1.5},       {"-0", -0.0},         {"1e400", kInf},      {"-1e400", -kInf},
      {"1e-400", 0.0},     {"-1e-400", -0.0},
      {"2.2250738585072014e-308", 2.2250738585072014e-308},
      {"1e-99999999999999999999", 0.0},
  };
  for (const Row& row : rows) {
    std::optional<double> got = read_float(row.text);
    ASSERT_TRUE(got.has_value()) << row.text;
    EXPECT_EQ(std::bit_cast<uint64_t>(*got), std::bit_cast<uint64_t>(row.want)) << row.text;
  }

  // The sign written before nan sets the sign bit of the NaN.
  std::optional<double> nan = read_float("NaN");
  ASSERT_TRUE(nan && std::isnan(*nan));
  EXPECT_FALSE(std::signbit(*nan));
  std::optional<double> negative_nan = read_float("-nan");
  ASSERT_TRUE(negative_nan && std::isnan(*negative_nan));
  EXPECT_TRUE(std::signbit(*negative_nan));
}

TEST(ReadFloat, RefusesWhatTheGrammarDoesNot) {
  // ".inf" is refused here although the core schema resolves it, so that spelling does not come
  // from this grammar; hex floats, underscores and non-ASCII digits are refused too.
  for (const char* text : {"", "+", "-", ".", ".inf", "infin", "nan1", "1e", "1e-", "e1", "1.2.3",
                           "1 ", " 1", "0x1p3", "1_0", "--1", "+-1", "1e1.5", "١"}) {
    EXPECT_EQ(read_float(text), std::nullopt) << "'" << text << "'";
  }
}

}  // namespace
}  // namespace vesk
