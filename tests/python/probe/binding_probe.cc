// vesk_binding_probe: a test-only module that exercises the binding layer's
// class machinery where the real classes cannot yet be made to (a class with
// both shared and exclusive methods that call back into Python). Built with
// the tests, never installed.
#include <cstdint>

#include "python/binding/callable.h"
#include "python/binding/class_table.h"
#include "python/binding/entry.h"
#include "python/binding/py_ref.h"

namespace vesk::py {
namespace {

struct CellRecord {
  uint64_t value = 0;
};

PyResult<PyRef> call(PyObject* callback) {
  PyRef result = PyRef::steal(PyObject_CallNoArgs(callback));
  if (!result) return DeferredException::fetch();
  return result;
}

// Calls `callback` under the shared borrow and returns its result.
PyResult<PyRef> cell_read(const CellRecord&, PyObject*, const CallArgs& args) {
  return call(args.object(0));
}

// Converts `value` (under the borrow), calls `callback` under the exclusive
// borrow, then stores `value`.
PyResult<PyRef> cell_write(CellRecord& record, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(uint64_t value, args.u64(1));
  VESK_PY_ASSIGN_OR_RETURN(PyRef result, call(args.object(0)));
  record.value = value;
  return result;
}

PyResult<PyRef> cell_value(const CellRecord& record, PyObject*, const CallArgs&) {
  PyRef number = PyRef::steal(PyLong_FromUnsignedLongLong(record.value));
  if (!number) return DeferredException::fetch();
  return number;
}

inline constexpr auto kCellClass = make_class<CellRecord>(
    "Cell", "A number behind a borrow counter.",
    std::to_array<MethodDesc<CellRecord>>({
        {.name = "read",
         .params = {{{"callback", annotation("Callable")}}},
         .returns = annotation("Any"),
         .doc = "Call `callback` under a shared borrow.",
         .read = cell_read},
        {.name = "value",
         .params = {},
         .returns = annotation("int"),
         .doc = "The number.",
         .read = cell_value},
        {.name = "write",
         .params = {{{"callback", annotation("Callable")},
                     {"value", annotation("int"), default_int(0)}}},
         .returns = annotation("Any"),
         .doc = "Call `callback` under the exclusive borrow, then store `value`.",
         .write = cell_write},
    }));

PyResult<PyRef> new_cell(PyObject*, const CallArgs&) {
  return new_instance<kCellClass>(CellRecord{});
}

inline constexpr auto kProbeFunctions = std::to_array<FunctionDesc>({
    {.name = "new_cell", .params = {}, .returns = annotation("Cell"), .doc = "A new Cell.",
     .impl = new_cell},
});

int exec_probe(PyObject* module) {
  return run_status_entry([&]() -> PyResult<int> {
    static auto defs = function_method_defs<kProbeFunctions>();
    if (PyModule_AddFunctions(module, defs.data()) < 0) return DeferredException::fetch();
    PyObject* cls = reinterpret_cast<PyObject*>(class_type<kCellClass>());
    if (cls == nullptr || PyModule_AddObjectRef(module, "Cell", cls) < 0) {
      return DeferredException::fetch();
    }
    return 0;
  });
}

PyModuleDef_Slot probe_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_probe)},
    {0, nullptr},
};

PyModuleDef probe_def = {
    PyModuleDef_HEAD_INIT, "vesk_binding_probe", nullptr, 0, nullptr, probe_slots,
    nullptr,               nullptr,              nullptr,
};

}  // namespace
}  // namespace vesk::py

PyMODINIT_FUNC PyInit_vesk_binding_probe(void) {
  return PyModuleDef_Init(&vesk::py::probe_def);
}
