// The module function that registers schemas written in the schema language
// (core/schema/schema_language.h), so their names work as `schema=` of every load.
#ifndef VESK_PYTHON_MODULE_SCHEMA_FUNCTIONS_H_
#define VESK_PYTHON_MODULE_SCHEMA_FUNCTIONS_H_

#include "python/binding/arguments.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// register_schema(name, schema_yaml): a refused schema text raises
// YamlParseError "Schema parse error: ..." (fixed English, not translated)
// and stores nothing.
PyResult<PyRef> register_schema(PyObject* module, const CallArgs& args);

}  // namespace vesk::py

#endif  // VESK_PYTHON_MODULE_SCHEMA_FUNCTIONS_H_
