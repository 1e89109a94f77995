// The typing of the plain scalars that make up most documents, settled from
// the first byte and a glance at the rest, without the schema's full reading.
//
// Under the built-in schemas nearly every plain scalar is a word that starts
// with a letter no typed value starts with (text), a run of digits (an int),
// digits with one point (a float), one of "true", "false", "null", "~", some
// other word of a t, f, n or i in either case (text), or a text that starts
// with a digit and holds a byte no number has ("8080:80", "100m": text).
// QuickTyping settles those and answers Unsure for everything else (signs,
// prefixes, exponents, the other typed words of those letters ("True",
// "NaN", "no"), blanks and non-ASCII bytes at the ends, empty texts, registered
// schemas), which the caller then types with typed_plain_value. Whatever is
// settled here is exactly what the full reading gives; the tests compare
// both on the texts where they could part.
#ifndef VESK_PYTHON_DIRECT_QUICK_TYPING_H_
#define VESK_PYTHON_DIRECT_QUICK_TYPING_H_

#include <cstdint>
#include <string_view>

#include "core/schema/schema.h"

namespace vesk::py {

struct QuickTyping {
  enum class Kind : uint8_t { Unsure, Text, Int, Float, True, False, Null };
  Kind kind = Kind::Unsure;
  int64_t integer = 0;  // the value of an Int
  double real = 0.0;    // the value of a Float
};

// The typing of the plain scalar `text` under a schema of `kind`, when it
// is one of the common forms above; Unsure otherwise.
QuickTyping quick_typing(SchemaKind kind, std::string_view text);

}  // namespace vesk::py

#endif  // VESK_PYTHON_DIRECT_QUICK_TYPING_H_
