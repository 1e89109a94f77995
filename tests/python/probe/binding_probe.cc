// vesk_binding_probe: a test-only module that exercises the binding layer's
// class machinery where the real classes cannot yet be made to (a class with
// both shared and exclusive methods that call back into Python). Built with
// the tests, never installed.
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string_view>

#include "python/binding/callable.h"
#include "python/binding/class_table.h"
#include "python/binding/entry.h"
#include "python/binding/gil.h"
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

// Throws the C++ exception named by `kind`: "bad_alloc", "runtime_error" or
// anything else for a thrown int.
[[noreturn]] void throw_kind(std::string_view kind) {
  if (kind == "bad_alloc") throw std::bad_alloc();
  if (kind == "runtime_error") throw std::runtime_error("probe failure");
  throw 7;
}

// Throws under the exclusive borrow, which must end all the same.
PyResult<PyRef> cell_fail(CellRecord&, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view kind, args.str(0));
  throw_kind(kind);
}

PyResult<PyRef> cell_value(const CellRecord& record, PyObject*, const CallArgs&) {
  PyRef number = PyRef::steal(PyLong_FromUnsignedLongLong(record.value));
  if (!number) return DeferredException::fetch();
  return number;
}

inline constexpr auto kCellClass = make_class<CellRecord>(
    "Cell", "A number behind a borrow counter.",
    std::to_array<MethodDesc<CellRecord>>({
        {.name = "fail",
         .params = {{{"kind", annotation("str")}}},
         .returns = annotation("None"),
         .doc = "Throw the C++ exception `kind` under the exclusive borrow.",
         .write = cell_fail},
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

// Throws the C++ exception `kind`, with the interpreter lock released when
// `released` is true.
PyResult<PyRef> throw_cpp(PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view kind, args.str(0));
  VESK_PY_ASSIGN_OR_RETURN(bool released, args.boolean(1));
  if (released) {
    without_gil([&] { throw_kind(kind); });
  }
  throw_kind(kind);
}

inline constexpr auto kProbeFunctions = std::to_array<FunctionDesc>({
    {.name = "new_cell", .params = {}, .returns = annotation("Cell"), .doc = "A new Cell.",
     .impl = new_cell},
    {.name = "throw_cpp",
     .params = {{{"kind", annotation("str")}, {"released", annotation("bool"), default_bool(false)}}},
     .returns = annotation("None"),
     .doc = "Throw the C++ exception `kind`, with the interpreter lock released or not.",
     .impl = throw_cpp},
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
