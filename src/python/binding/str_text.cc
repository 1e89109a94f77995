/*
 * Turns Python objects into UTF-8 std::strings for failure messages. utf8_text encodes a str,
 * writing characters UTF-8 cannot hold as backslash escapes. exception_display builds "type:
 * str(value)" from two such texts and clears any Python error each step leaves.
 */
#include "python/binding/str_text.h"

#include <utility>

#include "python/binding/py_ref.h"

namespace vesk::py {

std::optional<std::string> utf8_text(PyObject* str) {
  if (str == nullptr || !PyUnicode_Check(str)) return std::nullopt;
  PyRef bytes = PyRef::steal(PyUnicode_AsEncodedString(str, "utf-8", "backslashreplace"));
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (!bytes || PyBytes_AsStringAndSize(bytes.get(), &data, &size) < 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(data, static_cast<size_t>(size));
}

std::string exception_display(PyObject* type, PyObject* value) {
  std::string shown = "<unknown>";
  if (type != nullptr && PyType_Check(type)) {
    PyRef name = PyRef::steal(PyType_GetQualName(reinterpret_cast<PyTypeObject*>(type)));
    if (std::optional<std::string> text = utf8_text(name.get())) shown = std::move(*text);
    // A failed name lookup keeps "<unknown>", and its error is cleared so that str() below runs
    // with no error pending.
    PyErr_Clear();
  }
  shown += ": ";
  PyRef text = value != nullptr ? PyRef::steal(PyObject_Str(value)) : PyRef();
  std::optional<std::string> str = utf8_text(text.get());
  PyErr_Clear();
  shown += str ? *str : "<exception str() failed>";
  return shown;
}

}  // namespace vesk::py
