// The built-in readings of plain scalar texts ("json", "core", "yaml1.1";
// "failsafe" reads everything as text) and the test that decides whether a
// new text may be written as a plain scalar.
//
// The readings are pure functions of their text, allocate nothing and may run
// on any thread. Each trims Unicode White_Space before testing; a text result
// still carries the untrimmed input, and a text that trims to nothing is null.
#ifndef VESK_CORE_SCALARS_SCALAR_RESOLUTION_H_
#define VESK_CORE_SCALARS_SCALAR_RESOLUTION_H_

#include <optional>
#include <string_view>

#include "core/scalars/resolved_scalar.h"

namespace vesk {

// Null for "", "~" and null/Null/NULL; the three spellings each of true and
// false; decimal integers and decimal floats. No prefixed integers and no
// special floats: those stay text.
ResolvedScalar resolve_json_scalar(std::string_view text);

// The json reading plus ".inf"-style special floats, "0o" octal and "0x"
// hexadecimal integers. A decimal integer that overflows 64 bits stays text
// rather than becoming a float.
ResolvedScalar resolve_core_scalar(std::string_view text);

// The core reading plus the YAML 1.1 words y/yes/on and n/no/off in their
// listed spellings.
ResolvedScalar resolve_yaml11_scalar(std::string_view text);

// True when the yaml1.1 reading reads `text` as one of the words it adds to
// the core reading (y/yes/on, n/no/off in their listed spellings).
bool is_yaml11_word(std::string_view text);

// An integer text of the core reading taken apart, whatever its size: the
// sign, the base (8, 10 or 16) and the digits of that base (leading zeros
// kept). `digits` views the text that was read.
struct IntegerText {
  bool negative = false;
  int base = 10;
  std::string_view digits;
};

// The integer forms of the core reading (decimal; "0o" octal and "0x"
// hexadecimal, whose rest may carry its own sign), on the text trimmed of
// White_Space, with no limit on the size. The core and yaml1.1 readings type
// only the 64-bit ones; wider ones are integers all the same, built where
// integers of any size exist (Python ints).
std::optional<IntegerText> core_integer_text(std::string_view text);

// True for the eighteen exact spellings of infinity and NaN that the core
// reading knows: inf, .inf, -inf, -.inf, nan and .nan, each written in its
// three letter cases (inf/Inf/INF, nan/NaN/NAN).
bool is_special_float_literal(std::string_view text);

// True when a string `text` must not be written as a plain scalar, because
// some reader would read it back as something else or not at all: the core
// or the yaml1.1 reading types it (the empty text included) or it is an
// integer too wide for 64 bits; a YAML 1.1 reader types it
// (yaml11_reader_types: "2024-01-15", "1_000", "<<"); it begins or ends
// with a space; it begins with a document marker ("---" or "...") followed
// by nothing or a blank; or it holds a control character, a character from
// U+007F to U+009F, a no-break space, a byte-order mark, a line or
// paragraph separator (U+2028, U+2029), a character YAML does not allow in
// a stream, or bytes that are not UTF-8. Indicator characters are the
// emitter's own concern. This is the one test every writer of strings
// (dumpers, JSON, edits) applies.
bool plain_scalar_needs_quotes(std::string_view text);

// The bytes a typed value of the core reading may start with, and so those
// of the json one, whose values are a subset: digits, signs, '.', '~' and
// the first letters of true, false, null, .inf and .nan in their cases.
constexpr bool can_start_core_value(char c) {
  switch (c) {
    case '+': case '-': case '.': case '~':
    case 'F': case 'I': case 'N': case 'T':
    case 'f': case 'i': case 'n': case 't':
      return true;
    default:
      return c >= '0' && c <= '9';
  }
}

// The first letters of the YAML 1.1 words for true and false beyond the
// core reading's: y, n, o in either case.
constexpr bool can_start_yaml11_word(char c) {
  switch (c) {
    case 'y': case 'Y': case 'n': case 'N': case 'o': case 'O':
      return true;
    default:
      return false;
  }
}

}  // namespace vesk

#endif  // VESK_CORE_SCALARS_SCALAR_RESOLUTION_H_
