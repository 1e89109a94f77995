// The module's dumping functions: Python values and JSON text as YAML text.
//
// safe_dump and from_dict (one operation under two names) and dump_file
// write a value with direct_dump (direct_dump.h), entries in each dict's
// own order. dump_file gathers the text as it is written (in memory while
// small, in a scratch file beyond: spooled_text.h) and opens the file only
// once the text is complete, with the interpreter lock released, so a value
// it refuses leaves the file as it was and a slow or blocking file (a FIFO
// another thread reads) holds up no other thread. from_json reads the text with read_json_node
// (core/load/json_reader.h) and writes the tree with the emitter.
#ifndef VESK_PYTHON_MODULE_DUMPING_FUNCTIONS_H_
#define VESK_PYTHON_MODULE_DUMPING_FUNCTIONS_H_

#include "python/binding/arguments.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// Module functions (see module_functions.h).
PyResult<PyRef> safe_dump(PyObject* module, const CallArgs& args);
PyResult<PyRef> dump_file(PyObject* module, const CallArgs& args);
PyResult<PyRef> from_json(PyObject* module, const CallArgs& args);

}  // namespace vesk::py

#endif  // VESK_PYTHON_MODULE_DUMPING_FUNCTIONS_H_
