// Module start-up: the init function and the execution slot that fills the
// module.
#include <array>

#include "python/binding/entry.h"
#include "python/binding/exceptions.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"
#include "python/binding/python.h"
#include "python/document/document_class.h"
#include "python/module/module_api.h"
#include "python/module/module_functions.h"
#include "python/module/yaml_class.h"
#include "python/stream/event_collection.h"

namespace vesk::py {
namespace {

PyResult<PyRef> checked(PyObject* new_reference) {
  if (new_reference == nullptr) return DeferredException::fetch();
  return PyRef::steal(new_reference);
}

PyStatus checked_status(int status) {
  if (status < 0) return DeferredException::fetch();
  return ok_status();
}

// Appends `name` to the module's __all__ (made on first use) and sets the
// attribute, so __all__ lists the items in the order they were added.
PyStatus add_to_module(PyObject* module, PyObject* name, PyObject* value) {
  PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return DeferredException::fetch();
    PyErr_Clear();
    VESK_PY_ASSIGN_OR_RETURN(all, checked(PyList_New(0)));
    VESK_PY_RETURN_IF_ERROR(checked_status(PyObject_SetAttrString(module, "__all__", all.get())));
  }
  if (!PyList_Check(all.get())) {
    return DeferredException::pending(ExceptionKind::kTypeError, "__all__ must be a list");
  }
  VESK_PY_RETURN_IF_ERROR(checked_status(PyList_Append(all.get(), name)));
  return checked_status(PyObject_SetAttr(module, name, value));
}

// Adds `value` under its own __name__.
PyStatus add_named(PyObject* module, PyObject* value) {
  VESK_PY_ASSIGN_OR_RETURN(PyRef name, checked(PyObject_GetAttrString(value, "__name__")));
  if (!PyUnicode_Check(name.get())) {
    return DeferredException::pending(ExceptionKind::kTypeError, "__name__ must be a str");
  }
  return add_to_module(module, name.get(), value);
}

// The class objects, in the order of kModuleClassNames.
constexpr std::array<PyTypeObject* (*)(), 3> kModuleClasses = {
    &class_type<kDocumentClass>, &class_type<kYamlClass>, &class_type<kStreamIteratorClass>};
static_assert(kDocumentClass.name == kModuleClassNames[0]);
static_assert(kYamlClass.name == kModuleClassNames[1]);
static_assert(kStreamIteratorClass.name == kModuleClassNames[2]);

// The method records of the module functions live as long as the process:
// every function object made from them points at them.
PyMethodDef* module_method_defs() {
  static auto defs = function_method_defs<kModuleFunctions>();
  return defs.data();
}

PyStatus populate(PyObject* module) {
  if (module == nullptr) return DeferredException::fetch();
  if (!PyModule_Check(module)) {
    return DeferredException::pending(ExceptionKind::kTypeError,
                                      "the execution slot needs a module object");
  }
  for (ExceptionKind kind : kModuleExceptionKinds) {
    PyObject* cls = exception_class(kind);
    if (cls == nullptr) return DeferredException::fetch();
    VESK_PY_RETURN_IF_ERROR(add_named(module, cls));
  }
  for (PyTypeObject* (*class_object)() : kModuleClasses) {
    PyObject* cls = reinterpret_cast<PyObject*>(class_object());
    if (cls == nullptr) return DeferredException::fetch();
    VESK_PY_RETURN_IF_ERROR(add_named(module, cls));
  }
  VESK_PY_ASSIGN_OR_RETURN(PyRef module_name, checked(PyModule_GetNameObject(module)));
  for (PyMethodDef* def = module_method_defs(); def->ml_name != nullptr; ++def) {
    VESK_PY_ASSIGN_OR_RETURN(PyRef function,
                             checked(PyCFunction_NewEx(def, module, module_name.get())));
    VESK_PY_RETURN_IF_ERROR(add_named(module, function.get()));
  }
  return ok_status();
}

int populate_module(PyObject* module) {
  return run_status_entry([&]() -> PyResult<int> {
    VESK_PY_RETURN_IF_ERROR(populate(module));
    return 0;
  });
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&populate_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "vesk_yaml",
    kModuleDocText,
    0,        // no per-module state: everything lives in process-wide statics
    nullptr,  // functions are added by the execution slot
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace vesk::py

PyMODINIT_FUNC PyInit_vesk_yaml(void) { return PyModuleDef_Init(&vesk::py::module_def); }
