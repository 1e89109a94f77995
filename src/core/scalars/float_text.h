// Floats written as YAML text: positional decimal digits, never an exponent.
//
// A YAML reader that knows only the core schema must read the text back as
// the very same number, so the digits are the shortest that round-trip (as
// std::to_chars gives them) laid out by position: 1e20 is a 1 and twenty
// zeros, 1e-7 is 0.0000001. std::to_chars in fixed form would print the
// exact binary value instead (1e23 as 99999999999999991611392), which reads
// back the same but is not what anyone wrote.
#ifndef VESK_CORE_SCALARS_FLOAT_TEXT_H_
#define VESK_CORE_SCALARS_FLOAT_TEXT_H_

#include <string>

namespace vesk {

// The shortest round-trip digits of `x` laid out positionally: "1" for 1.0,
// "0.5", "-0" for negative zero, "100000000000000000000" for 1e20; ".nan",
// ".inf" and "-.inf", the spellings every YAML reader types as floats (a
// 1.1 reader takes "inf" or "NaN" for text). The float overload gives the
// shortest digits that read back as the same float (0.1f is "0.1").
void append_positional_float(std::string& out, double x);
void append_positional_float(std::string& out, float x);

// The one way a float value is written (Python floats, NumPy float
// elements): the positional digits, with ".0" appended unless the core
// schema already reads them as a float, so that every reader gets a float
// back. 1.0 gives "1.0", -0.0 "-0.0", 2.5 "2.5", 1e20
// "100000000000000000000.0", NaN ".nan". The float overload starts from the
// float's own shortest digits.
std::string float_to_yaml_text(double x);
void append_float_text(std::string& out, double x);
void append_float_text(std::string& out, float x);

// A JSON number that was read as a float, where an integral value needs no
// mark (JSON has one number type): the positional digits, with ".0"
// appended when the digits alone would not read back as the same number:
// for negative zero (the digits "-0" read as the integer 0) and for an
// integral value beyond the 64-bit range. 1.0 gives "1", -0.0 "-0.0", 1e20
// "100000000000000000000.0".
void append_number_float(std::string& out, double x);

}  // namespace vesk

#endif  // VESK_CORE_SCALARS_FLOAT_TEXT_H_
