/*
 * Turns a validator's exception object into YamlValidateError, preferring its message attribute
 * over the display text of its type and value.
 */
#include "python/errors/validator_errors.h"

#include <optional>
#include <string>

#include "python/binding/exceptions.h"
#include "python/binding/py_ref.h"
#include "python/binding/str_text.h"

namespace vesk::py {
namespace {

std::optional<std::string> message_attribute(PyObject* exception) {
  PyRef message = PyRef::steal(PyObject_GetAttrString(exception, "message"));
  if (!message) {
    // A missing attribute only means falling back, so its AttributeError is cleared.
    PyErr_Clear();
    return std::nullopt;
  }
  return utf8_text(message.get());
}

}  // namespace

DeferredException validator_error_to_pyerr(PyObject* exception) {
  std::optional<std::string> message = message_attribute(exception);
  return DeferredException::pending(
      ExceptionKind::kYamlValidateError,
      message ? std::move(*message)
              : exception_display(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception));
}

}  // namespace vesk::py
