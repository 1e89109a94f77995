// Expectations for ResolvedScalar values in table-driven tests: one compact
// value per cell, compared exactly (floats by bit pattern, so -0.0 and the
// NaN payload count; text by identity with the input, so a trimmed or copied
// text is caught).
#ifndef VESK_TESTS_CORE_RESOLVED_SCALAR_MATCHERS_H_
#define VESK_TESTS_CORE_RESOLVED_SCALAR_MATCHERS_H_

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "core/scalars/resolved_scalar.h"

namespace vesk::testing {

// What a cell of a table expects: a kind and, where it has one, a payload.
struct Want {
  enum Kind { Null, Bool, Int, Float, Text } kind;
  bool b = false;
  int64_t i = 0;
  double f = 0.0;
};

inline constexpr Want kNull{Want::Null};
inline constexpr Want kText{Want::Text};
constexpr Want B(bool v) { return {Want::Bool, v}; }
constexpr Want I(int64_t v) { return {Want::Int, false, v}; }
constexpr Want F(double v) { return {Want::Float, false, 0, v}; }

inline std::string describe(const ResolvedScalar& r) {
  std::ostringstream out;
  switch (r.index()) {
    case 0: out << "Null"; break;
    case 1: out << "Bool " << (std::get<bool>(r) ? "true" : "false"); break;
    case 2: out << "Int " << std::get<int64_t>(r); break;
    case 3:
      out << "Float " << std::get<double>(r) << " (bits 0x" << std::hex
          << std::bit_cast<uint64_t>(std::get<double>(r)) << ")";
      break;
    default: out << "Text '" << std::get<std::string_view>(r) << "'"; break;
  }
  return out.str();
}

inline ::testing::AssertionResult Reads(std::string_view input, const ResolvedScalar& got,
                                        const Want& want) {
  bool ok = false;
  switch (want.kind) {
    case Want::Null: ok = std::holds_alternative<ScalarNull>(got); break;
    case Want::Bool: ok = std::holds_alternative<bool>(got) && std::get<bool>(got) == want.b; break;
    case Want::Int:
      ok = std::holds_alternative<int64_t>(got) && std::get<int64_t>(got) == want.i;
      break;
    case Want::Float:
      if (std::holds_alternative<double>(got)) {
        double v = std::get<double>(got);
        ok = std::isnan(want.f) ? std::isnan(v) && std::signbit(v) == std::signbit(want.f)
                                : std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(want.f);
      }
      break;
    case Want::Text:
      if (std::holds_alternative<std::string_view>(got)) {
        std::string_view t = std::get<std::string_view>(got);
        ok = t.data() == input.data() && t.size() == input.size();
      }
      break;
  }
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << describe(got);
}

}  // namespace vesk::testing

#endif  // VESK_TESTS_CORE_RESOLVED_SCALAR_MATCHERS_H_
