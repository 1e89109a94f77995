// JSON text read straight into a document tree, for writing JSON as YAML.
//
// The tree holds what a JSON value holds: null, true/false, numbers,
// strings, arrays as block sequences and objects as block mappings whose
// keys are in ascending byte order, each once (a repeated key keeps its
// last value). Numbers become plain scalars that read back as the same
// number under the core schema:
//   an integer, of any size                          its exact digits
//   any other number (a fraction, an exponent)       the shortest positional
//                                                    digits, "1" for 1.0, with
//                                                    ".0" only where the
//                                                    digits alone would read
//                                                    as text or as an integer
//                                                    (append_number_float)
//   -0 and -0.0                                      "-0.0", the float -0.0
// A string whose plain form would read back as something else ("1",
// "true", "", "yes", "<<"; plain_scalar_needs_quotes) is double-quoted.
//
// The reader is nlohmann's, driven event by event (no recursion on the C
// stack). Failures carry the reader-independent text users see, with the
// position: "trailing characters at line 1 column 4". A column counts the
// bytes of its line up to and including the byte at fault; at the end of
// the text it is the length of the last line. Arrays and objects nest at
// most kMaxJsonNesting deep; a leading byte-order mark is refused.
#ifndef VESK_CORE_LOAD_JSON_READER_H_
#define VESK_CORE_LOAD_JSON_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "core/errors/result.h"
#include "core/tree/node.h"

namespace vesk {

inline constexpr size_t kMaxJsonNesting = 127;

// Why a JSON text was refused: the failure text and its position, as one
// text ("EOF while parsing a list at line 4 column 0").
struct JsonReadError {
  std::string text;
};

// The one JSON value of `text` (white space around it allowed) as a tree.
Result<Node, JsonReadError> read_json_node(std::string_view text);

}  // namespace vesk

#endif  // VESK_CORE_LOAD_JSON_READER_H_
