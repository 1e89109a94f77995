#include "python/errors/validator_errors.h"

#include <optional>
#include <string>

#include "python/binding/exceptions.h"
#include "python/binding/py_ref.h"

namespace vesk::py {
namespace {

// The UTF-8 text of a str. A lone surrogate cannot be written as UTF-8, so
// it is written as its backslash escape rather than losing the whole text.
std::optional<std::string> utf8_text(PyObject* str) {
  PyRef bytes = PyRef::steal(PyUnicode_AsEncodedString(str, "utf-8", "backslashreplace"));
  if (!bytes) {
    PyErr_Clear();
    return std::nullopt;
  }
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) < 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(data, static_cast<size_t>(size));
}

std::optional<std::string> message_attribute(PyObject* exception) {
  PyRef message = PyRef::steal(PyObject_GetAttrString(exception, "message"));
  if (!message) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (!PyUnicode_Check(message.get())) return std::nullopt;
  return utf8_text(message.get());
}

std::string class_name(PyObject* exception) {
  PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(exception)));
  if (name) {
    if (std::optional<std::string> text = utf8_text(name.get())) return *text;
  } else {
    PyErr_Clear();
  }
  return "Exception";
}

std::string display_text(PyObject* exception) {
  std::string text = class_name(exception);
  PyRef shown = PyRef::steal(PyObject_Str(exception));
  std::optional<std::string> shown_text;
  if (shown) {
    shown_text = utf8_text(shown.get());
  } else {
    PyErr_Clear();
  }
  if (!shown_text) return text + ": <exception str() failed>";
  return text + ": " + *shown_text;
}

}  // namespace

DeferredException validator_error_to_pyerr(PyObject* exception) {
  std::optional<std::string> message = message_attribute(exception);
  return DeferredException::pending(ExceptionKind::kYamlValidateError,
                                    message ? std::move(*message) : display_text(exception));
}

}  // namespace vesk::py
