// From a failure of the JSON Schema validator to YamlValidateError.
#ifndef VESK_PYTHON_ERRORS_VALIDATOR_ERRORS_H_
#define VESK_PYTHON_ERRORS_VALIDATOR_ERRORS_H_

#include "python/binding/deferred_exception.h"
#include "python/binding/python.h"

namespace vesk::py {

// YamlValidateError for `exception`, the exception object the validator
// raised. Its message is the exception's "message" attribute when that is a
// str (what jsonschema's errors carry: the sentence without the schema dump
// that str() adds), else the exception's display text: the qualified class
// name, ": ", and str() of the exception ("<exception str() failed>" when
// str() itself raises). Texts that hold lone surrogates keep them as
// backslash escapes. Never fails; leaves no Python error set. Needs the
// interpreter lock.
DeferredException validator_error_to_pyerr(PyObject* exception);

}  // namespace vesk::py

#endif  // VESK_PYTHON_ERRORS_VALIDATOR_ERRORS_H_
