// The scalar readings of Python values shared by the writers of Python
// values (python_to_node.h, direct_dump.h): what counts as a bool, an
// integer and a float, and how each is written.
#ifndef VESK_PYTHON_BRIDGE_PYTHON_SCALARS_H_
#define VESK_PYTHON_BRIDGE_PYTHON_SCALARS_H_

#include <optional>
#include <string>

#include "python/binding/py_result.h"
#include "python/binding/python.h"

namespace vesk::py {

// True or False, or a NumPy bool scalar; nothing for any other value.
std::optional<bool> python_bool(PyObject* value);

// For an int (a subclass included: an IntEnum is its number) or an object
// whose __index__ gives one: appends its exact decimal digits, of any size,
// and gives true. Gives false, appending nothing, for other values (a
// failing __index__ is discarded). Fails only when the interpreter refuses
// to write the digits (an int beyond its str-conversion digit limit).
// Callers test for bools first.
PyResult<bool> append_python_int(PyObject* value, std::string& out);

// A float (or subclass), or an object the interpreter converts with
// __float__ (Decimal, NumPy floats); a failing conversion is discarded.
// Complex values (complex, its subclasses, NumPy complex scalars) and NumPy
// arrays are never read as floats: their conversion would drop the
// imaginary part or the shape.
std::optional<double> python_float(PyObject* value);

}  // namespace vesk::py

#endif  // VESK_PYTHON_BRIDGE_PYTHON_SCALARS_H_
