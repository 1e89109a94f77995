/*
 * Writes floats as positional decimal text. append_positional names NaN and the infinities and
 * otherwise passes std::to_chars's shortest scientific digits to lay_out, which moves the point by
 * the exponent instead of printing one. append_float and append_number_float then read the written
 * text back with resolve_core_scalar and append ".0" when that reading would not give the value
 * its intended type.
 */
#include "core/scalars/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <variant>

#include "core/scalars/scalar_resolution.h"

namespace vesk {
namespace {

// Lays out the digits of a scientific-form text ("-1.2345e+20") by position.
void lay_out(std::string& out, std::string_view scientific) {
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  const size_t e = scientific.find('e');
  const std::string_view mantissa = scientific.substr(0, e);
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  // The significant digits, without the point.
  char digits[32];
  size_t count = 0;
  for (char c : mantissa) {
    if (c != '.') digits[count++] = c;
  }
  // Trailing zeros of the mantissa carry nothing ("0e+00" keeps its digit).
  while (count > 1 && digits[count - 1] == '0') --count;
  const std::string_view d(digits, count);
  // The point stands after digit number exponent + 1.
  const long point = static_cast<long>(exponent) + 1;
  // Example "1e-07": digits "1", point -6, so "0." then six zeros then "1", giving 0.0000001.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += d;
  } else if (static_cast<size_t>(point) >= count) {
    out += d;
    out.append(static_cast<size_t>(point) - count, '0');
  } else {
    out += d.substr(0, static_cast<size_t>(point));
    out += '.';
    out += d.substr(static_cast<size_t>(point));
  }
}

template <typename F>
void append_positional(std::string& out, F x) {
  if (std::isnan(x)) {
    out += ".nan";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-.inf" : ".inf";
    return;
  }
  char buffer[64];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  lay_out(out, std::string_view(buffer, static_cast<size_t>(r.ptr - buffer)));
}

template <typename F>
void append_float(std::string& out, F x) {
  const size_t start = out.size();
  append_positional(out, x);
  const std::string_view written(out.data() + start, out.size() - start);
  // 1.0 writes "1", which reads as an integer, so it becomes "1.0". 1e20's twenty-one digits
  // overflow 64 bits and read as text, so they also get ".0". "2.5" and ".nan" already read as
  // floats and are left alone.
  if (!std::holds_alternative<double>(resolve_core_scalar(written))) out += ".0";
}

}  // namespace

void append_positional_float(std::string& out, double x) { append_positional(out, x); }
void append_positional_float(std::string& out, float x) { append_positional(out, x); }

void append_float_text(std::string& out, double x) { append_float(out, x); }
void append_float_text(std::string& out, float x) { append_float(out, x); }

std::string float_to_yaml_text(double x) {
  std::string out;
  append_float(out, x);
  return out;
}

void append_number_float(std::string& out, double x) {
  // Negative zero writes "-0", which reads as the integer 0 rather than as text, so the test below
  // would leave it unmarked and drop its sign.
  if (x == 0 && std::signbit(x)) {
    out += "-0.0";
    return;
  }
  const size_t start = out.size();
  append_positional(out, x);
  const std::string_view written(out.data() + start, out.size() - start);
  // Only a text reading gets ".0". An integral value such as "1" reads as an integer, which is
  // acceptable for a JSON number.
  if (std::holds_alternative<std::string_view>(resolve_core_scalar(written))) out += ".0";
}

}  // namespace vesk
