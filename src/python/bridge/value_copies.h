// Fresh copies of values that were just loaded, for the aliases and merge
// keys of the direct road.
//
// An alias loads as a value of its own: a list or dict reached through two
// aliases must be two objects, or changing one would change the other. A
// copy makes new containers all the way down and a new float for each float
// (two NaNs are never the same object, as they are not when made apart);
// strs, ints, bools and None are immutable and shared.
#ifndef VESK_PYTHON_BRIDGE_VALUE_COPIES_H_
#define VESK_PYTHON_BRIDGE_VALUE_COPIES_H_

#include <cstdint>

#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// A copy of `value`, which holds only dicts with str keys, lists and
// scalars, and the number of values it holds (each container, key, item
// and value counts one). An empty handle, with no exception pending, when
// the value is nested deeper than `max_nesting`.
struct ValueCopy {
  PyRef value;
  uint64_t values = 0;
};
PyResult<ValueCopy> copy_loaded_value(PyObject* value, uint64_t max_nesting);

}  // namespace vesk::py

#endif  // VESK_PYTHON_BRIDGE_VALUE_COPIES_H_
