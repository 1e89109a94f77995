// The failure of a value that has no YAML form.
#ifndef VESK_PYTHON_ERRORS_TYPE_ERRORS_H_
#define VESK_PYTHON_ERRORS_TYPE_ERRORS_H_

#include "python/binding/deferred_exception.h"
#include "python/binding/python.h"

namespace vesk::py {

// Where the refused object stood: keys take fewer kinds than values.
enum class ValueRole : unsigned char { kValue, kKey };

// YamlTypeError "unsupported-type" for `value`, with a note naming its type
// ("datetime.date", "tuple"): the message alone does not say which of the
// many values of a large dump was refused. Needs the interpreter lock.
DeferredException unsupported_type_error(PyObject* value, ValueRole role);

}  // namespace vesk::py

#endif  // VESK_PYTHON_ERRORS_TYPE_ERRORS_H_
