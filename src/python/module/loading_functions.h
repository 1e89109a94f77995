// The module's loading functions: YAML text (a str, bytes-like data or a
// file) into YamlDocument objects or plain Python values.
//
// Every one takes its arguments apart with the interpreter lock held,
// resolves the schema name, releases the lock while the document core loads
// the text (and while a file is read), takes it back, runs the tag handlers
// where it says so, then wraps the tree in a YamlDocument or converts it to
// Python values.
#ifndef VESK_PYTHON_MODULE_LOADING_FUNCTIONS_H_
#define VESK_PYTHON_MODULE_LOADING_FUNCTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "python/binding/arguments.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"
#include "python/document/document.h"
#include "python/stream/loading_support.h"

namespace vesk::py {

// The body of `parse`, shared with the YAML class: `yaml` is a str or
// bytes-like data (bytes, bytearray, or a sequence of integers 0 to 255) that
// must be UTF-8. Tag handlers run on the tree. Gives the new YamlDocument.
PyResult<PyRef> parse_to_document(PyObject* yaml, bool resolve_merges,
                                  std::string_view schema_name, uint64_t max_depth,
                                  bool allow_duplicate_keys);

// The settings of a load: schema name (resolved at every load), nesting
// limit and duplicate-key policy.
struct LoadSettings {
  std::string_view schema_name;
  uint64_t max_depth = 0;
  bool allow_duplicates = false;
};

// The bodies of the loading functions, apart from where their arguments come
// from, so the YAML class runs them with its own settings. Tag handlers run
// only where `run_tag_handlers` says so.
PyResult<PyRef> parse_all_docs_text(std::string_view yaml, bool resolve_merges,
                                    const LoadSettings& settings);
PyResult<PyRef> parse_file_path(std::string_view path, bool resolve_merges,
                                const LoadSettings& settings, bool run_tag_handlers);
PyResult<PyRef> safe_load_text(std::string_view yaml, const LoadSettings& settings,
                               bool run_tag_handlers);
PyResult<PyRef> safe_loads_text(std::string_view yaml, const LoadSettings& settings);

// Module functions (see module_functions.h).
PyResult<PyRef> parse(PyObject* module, const CallArgs& args);
PyResult<PyRef> parse_all_docs(PyObject* module, const CallArgs& args);
PyResult<PyRef> parse_file(PyObject* module, const CallArgs& args);
PyResult<PyRef> safe_load(PyObject* module, const CallArgs& args);
PyResult<PyRef> safe_loads(PyObject* module, const CallArgs& args);

}  // namespace vesk::py

#endif  // VESK_PYTHON_MODULE_LOADING_FUNCTIONS_H_
