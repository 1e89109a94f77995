// Python objects as UTF-8 texts for failure messages.
//
// Messages quote what Python code gave: a type's name, an exception's
// str(). Such a text may hold a lone surrogate, which has no UTF-8 form;
// rather than lose the whole text (and say "str() failed" of a str that
// exists), the surrogate is written as its backslash escape.
#ifndef VESK_PYTHON_BINDING_STR_TEXT_H_
#define VESK_PYTHON_BINDING_STR_TEXT_H_

#include <optional>
#include <string>

#include "python/binding/python.h"

namespace vesk::py {

// The UTF-8 text of `str`; none for a null pointer, an object that is not
// a str or a failed encoding (the Python error is cleared). Needs the
// interpreter lock.
std::optional<std::string> utf8_text(PyObject* str);

// "<qualified type name>: <str(value)>", the text an exception of `type`
// (a type object, or null: "<unknown>") with `value` is shown as; "<exception
// str() failed>" in place of a str() that raised or gave no text. Leaves
// no Python error set. Needs the interpreter lock.
std::string exception_display(PyObject* type, PyObject* value);

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_STR_TEXT_H_
