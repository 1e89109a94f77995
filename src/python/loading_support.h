// Pieces shared by the module's functions that load YAML: schema names, the
// alias mark, and whole files read as UTF-8 text.
#ifndef VESK_PYTHON_LOADING_SUPPORT_H_
#define VESK_PYTHON_LOADING_SUPPORT_H_

#include <string>
#include <string_view>
#include <variant>

#include "core/schema.h"
#include "python/binding/deferred_exception.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// The schema a `schema=` argument names; a refused name fails with
// YamlTypeError and the registry's own text.
PyResult<SchemaHandle> schema_named(std::string_view name);

// Aliases can have targets only when the text anchors something.
inline bool may_anchor(std::string_view text) {
  return text.find('&') != std::string_view::npos;
}

// The whole file as UTF-8 text (index 0), or the detail of why it could not
// be read (index 1): the operating system's text, or the file's first bad
// UTF-8. Touches nothing of the interpreter: runs with the lock released.
std::variant<std::string, std::string> read_text_file(const std::string& path);

// OSError "file-read-error" with `detail` and `path`, in the current
// language.
DeferredException file_read_error(std::string_view detail, std::string_view path);

}  // namespace vesk::py

#endif  // VESK_PYTHON_LOADING_SUPPORT_H_
