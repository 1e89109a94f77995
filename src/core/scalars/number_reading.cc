#include "core/scalars/number_reading.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace vesk {
namespace {

bool is_digit_of_base(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0' < base;
  if (base != 16) return false;
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// 19 nines still fit in 64 bits.
constexpr std::size_t kDigitsThatCannotOverflow = 19;

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

// Strips one leading sign; reports whether it was "-".
bool take_sign(std::string_view& text) {
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return false;
  bool negative = text[0] == '-';
  text.remove_prefix(1);
  return negative;
}

// from_chars reports overflow and underflow alike as out of range and leaves
// the value alone. The decimal exponent of the first significant digit tells
// them apart: a value that cannot be represented is either beyond 1e308 or
// below 1e-323, so its sign is unambiguous. `mantissa` and `exponent_text`
// are already known to be well formed.
bool magnitude_is_too_large(std::string_view mantissa, std::string_view exponent_text) {
  int64_t exponent = 0;
  bool exponent_negative = take_sign(exponent_text);
  for (char c : exponent_text) {
    // Anything past a billion is as good as infinite here; stop growing.
    if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
  }
  if (exponent_negative) exponent = -exponent;

  int64_t integer_digits = 0;
  int64_t first_significant = -1;
  int64_t digit_index = 0;
  bool after_point = false;
  for (char c : mantissa) {
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (!after_point) ++integer_digits;
    if (c != '0' && first_significant < 0) first_significant = digit_index;
    ++digit_index;
  }
  if (first_significant < 0) return false;
  return integer_digits - 1 - first_significant + exponent >= 0;
}

}  // namespace

std::optional<int64_t> read_integer(std::string_view text, int base) {
  const bool negative = take_sign(text);
  if (text.empty()) return std::nullopt;
  // Checked here rather than left to from_chars, which would accept a second
  // sign on a signed type and prefixes on none, but is lenient elsewhere.
  for (char c : text) {
    if (!is_digit_of_base(c, base)) return std::nullopt;
  }
  uint64_t magnitude = 0;
  if (base == 10 && text.size() <= kDigitsThatCannotOverflow) {
    // The usual short decimal: summed directly, no overflow possible.
    for (char c : text) magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
  } else {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  }
  constexpr uint64_t kMaxPositive = std::numeric_limits<int64_t>::max();
  if (!negative) {
    if (magnitude > kMaxPositive) return std::nullopt;
    return static_cast<int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive + 1) return std::nullopt;
  if (magnitude == kMaxPositive + 1) return std::numeric_limits<int64_t>::min();
  return -static_cast<int64_t>(magnitude);
}

std::optional<double> read_float(std::string_view text) {
  const bool negative = take_sign(text);
  if (text.empty()) return std::nullopt;
  // Negation, not multiplication by -1: only negation is sure to flip the
  // sign bit of a NaN.
  auto with_sign = [negative](double magnitude) { return negative ? -magnitude : magnitude; };
  if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity")) {
    return with_sign(std::numeric_limits<double>::infinity());
  }
  if (equals_ignoring_ascii_case(text, "nan")) {
    return with_sign(std::numeric_limits<double>::quiet_NaN());
  }

  std::size_t i = 0;
  std::size_t digits = 0;
  bool seen_point = false;
  for (; i < text.size(); ++i) {
    if (is_decimal_digit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  const std::string_view mantissa = text.substr(0, i);
  std::string_view exponent;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    exponent = text.substr(i + 1);
    std::string_view exponent_digits = exponent;
    take_sign(exponent_digits);
    if (exponent_digits.empty()) return std::nullopt;
    for (char c : exponent_digits) {
      if (!is_decimal_digit(c)) return std::nullopt;
    }
  }

  double magnitude = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude,
                                      std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    magnitude = magnitude_is_too_large(mantissa, exponent)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return with_sign(magnitude);
}

}  // namespace vesk
