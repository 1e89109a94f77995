/*
 * Checks the float writers: positional digits that never use an exponent, YAML text that gains
 * ".0" where bare digits would not read as a float, and number text that gains it only where the
 * digits would otherwise read as text. A seeded sweep writes random doubles and reads them back
 * with read_float, requiring identical bits.
 */
#include "core/scalars/float_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <limits>
#include <random>
#include <string>

#include "core/scalars/number_reading.h"

namespace vesk {
namespace {

std::string positional(double x) {
  std::string out;
  append_positional_float(out, x);
  return out;
}

// Passing a float keeps the single-precision value, whose shortest digits differ from those of its
// widened double.
std::string positional32(float x) {
  std::string out;
  append_positional_float(out, x);
  return out;
}

std::string number(double x) {
  std::string out;
  append_number_float(out, x);
  return out;
}


// 18446744073709551615.0 rounds to 2^64, whose shortest digits 18446744073709552 are padded with
// zeros up to the point; the largest double is 17 digits followed by 292 zeros.
TEST(FloatText, PositionalDigits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    std::string text;
  } cases[] = {
      {1.0, "1"}, {0.5, "0.5"}, {-2.25, "-2.25"}, {0.0, "0"}, {-0.0, "-0"},
      {1e20, "100000000000000000000"}, {1e23, "100000000000000000000000"},
      {1e-7, "0.0000001"}, {123.456, "123.456"}, {1.5e-3, "0.0015"},
      {18446744073709551615.0, "18446744073709552000"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {1.7976931348623157e308, "17976931348623157" + std::string(292, '0')},
      {nan, ".nan"}, {inf, ".inf"}, {-inf, "-.inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(positional(c.x), c.text) << c.x;
}

TEST(FloatText, Float32TakesItsOwnShortestDigits) {
  EXPECT_EQ(positional32(0.1f), "0.1");
  EXPECT_EQ(positional32(1e20f), "100000000000000000000");
  EXPECT_EQ(positional32(-0.0f), "-0");
  EXPECT_EQ(positional32(16777216.0f), "16777216");
  // denorm_min is about 1.4e-45, whose shortest float digits are 1e-45: a 1 after 44 zeros.
  EXPECT_EQ(positional32(std::numeric_limits<float>::denorm_min()), "0." + std::string(44, '0') + "1");
  // The same value as a double shows the float's binary value.
  EXPECT_EQ(positional(static_cast<double>(0.1f)), "0.10000000149011612");
}

TEST(FloatText, YamlTextAppendsPointZeroUnlessTheCoreSchemaReadsAFloat) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {1.0, "1.0"}, {-0.0, "-0.0"}, {2.5, "2.5"}, {0.1, "0.1"},
      {1e20, "100000000000000000000.0"}, {-1e20, "-100000000000000000000.0"},
      {std::numeric_limits<double>::quiet_NaN(), ".nan"},
      {std::numeric_limits<double>::infinity(), ".inf"},
      {-std::numeric_limits<double>::infinity(), "-.inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(float_to_yaml_text(c.x), c.text) << c.x;
  // The writer appends without clearing, so the three calls concatenate.
  std::string out;
  append_float_text(out, 0.1f);
  append_float_text(out, -0.0f);
  append_float_text(out, 3.0f);
  EXPECT_EQ(out, "0.1-0.03.0");
}

TEST(FloatText, NumberTextMarksOnlyDigitsThatWouldReadAsText) {
  EXPECT_EQ(number(1.0), "1");
  EXPECT_EQ(number(-0.0), "-0.0");
  EXPECT_EQ(number(0.5), "0.5");
  // 9223372036854775807.0 rounds to 2^63, written 9223372036854776000, which is past the int64
  // maximum, so ".0" keeps it from reading as text; 1e18 fits and stays bare.
  EXPECT_EQ(number(9223372036854775807.0), "9223372036854776000.0");
  EXPECT_EQ(number(1e20), "100000000000000000000.0");
  EXPECT_EQ(number(-1e20), "-100000000000000000000.0");
  EXPECT_EQ(number(1e18), "1000000000000000000");
}

TEST(FloatText, RandomDoublesReadBackExactly) {
  std::mt19937_64 random(12345);
  for (int i = 0; i < 20000; ++i) {
    double x;
    const uint64_t bits = random();
    std::memcpy(&x, &bits, sizeof x);
    // NaNs are skipped; every other pattern, -0.0 and subnormals included, must round-trip.
    if (std::isnan(x)) continue;
    const std::string text = float_to_yaml_text(x);
    const std::optional<double> back = read_float(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(std::memcmp(&*back, &x, sizeof x), 0) << text;
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace vesk
