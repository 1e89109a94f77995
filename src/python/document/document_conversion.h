// YamlDocument as plain Python values: to_dict, to_json and validate.
//
// All three convert the current tree (unflushed edits included) under the
// shared borrow and with the interpreter lock held, and change nothing. Code
// they reach (a type handler, json, the validator) may read the same document
// again; an edit of it from there fails with "Already borrowed".
#ifndef VESK_PYTHON_DOCUMENT_DOCUMENT_CONVERSION_H_
#define VESK_PYTHON_DOCUMENT_DOCUMENT_CONVERSION_H_

#include "python/binding/arguments.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"
#include "python/document/document.h"

namespace vesk::py {

// The whole document as Python values, aliases expanded.
PyResult<PyRef> document_to_dict(const DocumentRecord& doc, PyObject* self, const CallArgs& args);

// json.dumps(value, indent=indent) of the document value; `indent` is an
// unsigned 64-bit integer. Failures of json are raised unchanged.
PyResult<PyRef> document_to_json(const DocumentRecord& doc, PyObject* self, const CallArgs& args);

// jsonschema.validate(instance=value, schema=schema), a str schema read with
// json.loads first. None when valid; a failure of the validator becomes
// YamlValidateError (see validator_error_to_pyerr). Import failures and a str
// schema that is not JSON are raised unchanged.
PyResult<PyRef> document_validate(const DocumentRecord& doc, PyObject* self, const CallArgs& args);

}  // namespace vesk::py

#endif  // VESK_PYTHON_DOCUMENT_DOCUMENT_CONVERSION_H_
