// Python values to document trees, for edits of a YamlDocument and for
// writers that need a tree.
//
// New nodes carry no source: empty metadata except the tag of a value a type
// handler wrote, block style for collections, Clip chomping for scalars.
// The conversion, in the order the tests are made (the first that applies
// decides):
//   None                         Null
//   dict (and subclasses)        Mapping in the dict's order; a str key is a
//                                scalar of its text, any other key converts
//                                like a value; a key equal to an earlier one
//                                keeps that key's place and takes the new value
//   list (and subclasses)        Sequence
//   NumPy array                  nested sequences (numpy_arrays.h), never a
//                                scalar, whatever its dimensions
//   bool, numpy.bool_            true / false
//   int, or __index__            its exact decimal digits, of any size
//   a type handler's value       (when handlers are registered) a plain
//                                scalar of to_yaml's text tagged !<name>
//                                (double-quoted when the text is empty)
//   float, or __float__          float_to_yaml_text ("1.0", ".nan", "-0.0");
//                                complex values never take this test
//   str                          its text
//   otherwise                    a type handler's value, else YamlTypeError
//                                "unsupported-type"
// A str is double-quoted when plain_scalar_needs_quotes says its plain form
// would read back as something else ("1", "true", "", " x", "yes", "<<"),
// else plain. A None dict key becomes the plain text "null", the key a load
// of the written text gives.
//
// Containers are walked on an explicit stack, not the C stack; those nested
// kMaxConversionDepth deep (a list that holds itself, for one) fail with
// YamlMaxDepthError. Needs the interpreter lock throughout:
// type handlers and conversion methods are Python code.
#ifndef VESK_PYTHON_BRIDGE_PYTHON_TO_NODE_H_
#define VESK_PYTHON_BRIDGE_PYTHON_TO_NODE_H_

#include <cstdint>
#include <vector>

#include "core/tree/node.h"
#include "core/tree/shared_text.h"
#include "python/binding/py_result.h"
#include "python/binding/python.h"

namespace vesk::py {

// The depth at which converting and dumping Python values stops: the value
// itself is at depth 0, a container's items one deeper.
inline constexpr uint64_t kMaxConversionDepth = 1000;

// One value as a tree; the first failure anywhere in it is returned and no
// partial tree.
PyResult<Node> python_to_node(PyObject* value);

// The items of a list, each through python_to_node. A list that shrinks
// while it is read ends early; items added meanwhile are not converted.
PyResult<std::vector<Node>> python_list_to_nodes(PyObject* list);

// The UTF-8 text of a str; a str holding lone surrogates fails with the
// interpreter's UnicodeEncodeError.
PyResult<SharedText> python_str_to_string(PyObject* text);

}  // namespace vesk::py

#endif  // VESK_PYTHON_BRIDGE_PYTHON_TO_NODE_H_
