// The module functions that choose and report the message language.
#ifndef VESK_PYTHON_MODULE_LANGUAGE_FUNCTIONS_H_
#define VESK_PYTHON_MODULE_LANGUAGE_FUNCTIONS_H_

#include "python/binding/arguments.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// Each takes the module and the call's arguments; detect_language, get_language and list_languages
// ignore the arguments.
PyResult<PyRef> detect_language(PyObject* module, const CallArgs& args);
PyResult<PyRef> get_language(PyObject* module, const CallArgs& args);
PyResult<PyRef> list_languages(PyObject* module, const CallArgs& args);
// Takes a sequence of locale strings and a fallback str, and returns the chosen language.
PyResult<PyRef> negotiate_language(PyObject* module, const CallArgs& args);
PyResult<PyRef> set_language(PyObject* module, const CallArgs& args);

}  // namespace vesk::py

#endif  // VESK_PYTHON_MODULE_LANGUAGE_FUNCTIONS_H_
