// Python values written as block-style YAML text without building a tree.
//
// The writer of safe_dump, from_dict and dump_file (and of every item of a
// streaming dump that is not a YamlDocument): it walks dicts and lists and
// appends text as it goes. Only NumPy arrays become trees (numpy_arrays.h),
// written by the emitter at their place; values a type handler claims are
// written "!<name> <text>", the handler's text as it is.
//
//   name: x               a dict's entries in its own order (or sorted by
//   list:                 key text with sort_keys), values on the key's line
//     - 1                 when they are scalars, below it otherwise
//     - k: v              a dict of scalars in a list starts on the dash line
//       k2: 2
//     -                   other containers go below "- " (the line keeps its
//       - 1               blank)
//   empty:
//     {}                  empty containers are written "{}" and "[]"
//
// Strings the core schema would read as something else ("1", "true", "",
// " x") are quoted; long plain strings fold at 80 bytes, their continuation
// lines two columns deeper than the collection that holds them; keys never
// fold, and a key longer than kMaxImplicitKeyBytes is written explicitly.
// Every Python int is written with its exact digits; floats by
// float_to_yaml_text. What it writes loads back (safe_load) as the value.
//
// Containers are walked on an explicit stack, not the C stack; values
// nested kMaxConversionDepth deep fail with YamlMaxDepthError (a list that
// holds itself does); values of no supported kind with
// YamlTypeError "unsupported-type". Needs the interpreter lock throughout:
// type handlers and conversion methods are Python code.
#ifndef VESK_PYTHON_DIRECT_DIRECT_DUMP_H_
#define VESK_PYTHON_DIRECT_DIRECT_DUMP_H_

#include <functional>
#include <string>
#include <string_view>

#include "python/binding/py_result.h"
#include "python/binding/python.h"

namespace vesk::py {

// The YAML text of `value`, ending with a line feed. With `sort_keys` the
// entries of every dict written as a block mapping are ordered by their
// key's text, byte by byte (the int keys 9 and 10 give 10 first); a dict of
// scalars written on a list's dash line keeps its own order.
PyResult<std::string> direct_dump(PyObject* value, bool sort_keys);

// Receives a dump's text piece by piece, in order; a failure stops the dump.
using DumpPieceSink = std::function<PyStatus(std::string_view piece)>;

// The pieces of a dump are about this large: the text goes to the sink
// whenever this much is waiting between two entries.
inline constexpr size_t kDumpPieceBytes = 65536;

// The same text as direct_dump, handed to `sink` as it is written so that
// a large value's text is never held whole: memory follows the value's
// depth and the piece size, not the text's length. Returns the rest, which
// holds at least the text's final line feeds (no piece ends with one). When
// the dump fails, the pieces handed out stay handed out.
PyResult<std::string> direct_dump_in_pieces(PyObject* value, bool sort_keys,
                                            const DumpPieceSink& sink);

}  // namespace vesk::py

#endif  // VESK_PYTHON_DIRECT_DIRECT_DUMP_H_
