// NumPy arrays as document trees, read through the buffer protocol.
//
// NumPy is never imported here and its C headers are not used: a value can
// be an array only when the program has imported NumPy itself, and the
// array's memory, shape, strides and element format come from
// PyObject_GetBuffer. An array becomes nested block sequences, one level
// per dimension, of plain scalars in index order.
#ifndef VESK_PYTHON_BRIDGE_NUMPY_ARRAYS_H_
#define VESK_PYTHON_BRIDGE_NUMPY_ARRAYS_H_

#include <optional>

#include "core/tree/node.h"
#include "python/binding/python.h"

namespace vesk::py {

// True when `value` is a numpy.ndarray (or a subclass). Needs the
// interpreter lock.
bool is_ndarray(PyObject* value);

// True for a NumPy complex scalar (numpy.complexfloating). Needs the
// interpreter lock.
bool is_numpy_complex(PyObject* value);

// The tree of an array, or nothing when `value` is not an array or its
// elements cannot be read: element types other than int8..int64,
// uint8..uint64, float32, float64, bool, complex64 and complex128; a byte
// order that is not the host's; a layout that is neither row- nor
// column-major contiguous; unaligned memory. Never fails: any Python error on
// the way is discarded. Element texts:
//   integers   decimal digits
//   floats     as Python floats are written (append_float_text): the
//              shortest positional digits of the element's own width, with
//              ".0" where the digits alone would read as an integer ("1.0",
//              "-0.0"), and ".nan", ".inf", "-.inf"
//   bool       true / false
//   complex    "(" real, imaginary with its sign, "j)": the parts as
//              Python's repr of a complex writes them, text that complex()
//              reads back: "(1.5-2j)", "(-0+infj)", "(nan+1j)"
// A zero-dimensional array is a sequence of its one element; an array with
// no elements is one empty sequence whatever its shape. Needs the
// interpreter lock; releases it while the elements are read.
std::optional<Node> ndarray_to_node(PyObject* value);

}  // namespace vesk::py

#endif  // VESK_PYTHON_BRIDGE_NUMPY_ARRAYS_H_
