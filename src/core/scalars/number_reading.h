// The two number grammars shared by the built-in scalar readings and the
// rule coercions of registered schemas. Both are locale-free (std::from_chars)
// and accept exactly the grammar described at each function; they never
// skip blanks, so callers trim first.
#ifndef VESK_CORE_SCALARS_NUMBER_READING_H_
#define VESK_CORE_SCALARS_NUMBER_READING_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

// An optional single "+" or "-", then one or more digits of `base` (2, 8, 10
// or 16; hexadecimal digits in either case) and nothing else. Leading zeros
// are fine; underscores, blanks, an empty digit string and values outside
// the signed 64-bit range are not.
std::optional<int64_t> read_integer(std::string_view text, int base);

// An optional "+" or "-", then either a decimal mantissa (digits with at most
// one ".", at least one digit) with an optional exponent ("e"/"E", optional
// sign, at least one digit), or one of the words inf, infinity, nan in any
// letter case. Correctly rounded; beyond the double range the result is an
// infinity of the text's sign, below it a zero of that sign. A "-" before
// nan sets the NaN's sign bit.
std::optional<double> read_float(std::string_view text);

}  // namespace vesk

#endif  // VESK_CORE_SCALARS_NUMBER_READING_H_
