/*
 * Builds YamlTypeError for a value with no YAML form. It attaches a note naming the value's
 * qualified type, read through the C API, and what that role accepts.
 */
#include "python/errors/type_errors.h"

#include <string>

#include "core/errors/messages.h"
#include "python/binding/py_ref.h"
#include "python/binding/str_text.h"

namespace vesk::py {
namespace {

// A name that is not readable as UTF-8 becomes empty, which the caller treats as unknown.
std::string text_of(PyObject* str) { return utf8_text(str).value_or(std::string()); }

// "datetime.date", "tuple": the type's qualified name, after its module
// unless that is builtins.
std::string qualified_type_name(PyObject* value) {
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
  std::string name = text_of(PyRef::steal(PyType_GetQualName(Py_TYPE(value))).get());
  // An unreadable qualified name falls back to "object" without looking at the module.
  if (name.empty()) return "object";
  PyRef module = PyRef::steal(PyObject_GetAttrString(type, "__module__"));
  std::string module_name = text_of(module.get());
  // For a datetime.date value, module "datetime" and qualname "date" give "datetime.date"; a
  // tuple's module is builtins, so it stays "tuple".
  if (!module_name.empty() && module_name != "builtins") name = module_name + "." + name;
  return name;
}

}  // namespace

DeferredException unsupported_type_error(PyObject* value, ValueRole role) {
  DeferredException failure = DeferredException::pending(ExceptionKind::kYamlTypeError,
                                                         translate_message("unsupported-type"));
  const std::string type = "'" + qualified_type_name(value) + "'";
  if (role == ValueRole::kKey) {
    failure.add_note("a key is of type " + type +
                     "; keys are written from str, int, float, bool and None");
  } else {
    failure.add_note("a value is of type " + type +
                     "; register_type can give a type its YAML form");
  }
  return failure;
}

}  // namespace vesk::py
