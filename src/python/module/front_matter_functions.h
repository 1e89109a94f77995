// The module functions that split Markdown into its YAML front matter, as
// Python values, and its body text (core/load/front_matter.h finds the parts).
#ifndef VESK_PYTHON_MODULE_FRONT_MATTER_FUNCTIONS_H_
#define VESK_PYTHON_MODULE_FRONT_MATTER_FUNCTIONS_H_

#include "python/binding/arguments.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// read_markdown(path, schema, max_depth) and read_markdown_str(content,
// schema, max_depth): the tuple (front matter value or None, body).
//
// The front matter is loaded with merges resolved and duplicate keys refused,
// then converted to Python values with its aliases expanded (within the usual
// expansion budget); tag handlers do not run on it. Positions in a parse
// failure count from the start of the front text. Without front matter the
// result is (None, the text after its leading white space, its end
// untouched). The schema name is checked even then.
PyResult<PyRef> read_markdown(PyObject* module, const CallArgs& args);
PyResult<PyRef> read_markdown_str(PyObject* module, const CallArgs& args);

}  // namespace vesk::py

#endif  // VESK_PYTHON_MODULE_FRONT_MATTER_FUNCTIONS_H_
