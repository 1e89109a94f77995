// Entry points: where calls from the interpreter come in and results and
// failures go back out.
#ifndef VESK_PYTHON_BINDING_ENTRY_H_
#define VESK_PYTHON_BINDING_ENTRY_H_

#include <array>
#include <cstddef>
#include <exception>
#include <new>
#include <utility>

#include "python/binding/callable.h"
#include "python/binding/py_result.h"
#include "python/binding/python.h"
#include "python/binding/static_text.h"

namespace vesk::py {

// Sets the interpreter's exception for a C++ exception that reached an entry
// point: std::bad_alloc becomes MemoryError, anything else SystemError. No C++
// exception may unwind into the interpreter.
void raise_for_current_cpp_exception() noexcept;

// Runs `body` (returning PyResult<PyRef>) as the body of an entry point and
// gives the interpreter its result: a new reference, or null with the
// exception set. This is the one try/catch of every entry point.
template <typename Body>
PyObject* run_entry(Body&& body) noexcept {
  try {
    PyResult<PyRef> result = std::forward<Body>(body)();
    if (!result.ok()) {
      std::move(result).error().restore();
      return nullptr;
    }
    PyObject* value = std::move(result).value().release();
    if (value == nullptr && !PyErr_Occurred()) {
      PyErr_SetString(PyExc_SystemError, "internal error: entry point returned no value");
    }
    return value;
  } catch (...) {
    raise_for_current_cpp_exception();
    return nullptr;
  }
}

// As `run_entry` for C API slots that report with an int (0 or a count on
// success, -1 on failure): `body` returns PyResult<int>.
template <typename Body>
int run_status_entry(Body&& body) noexcept {
  try {
    PyResult<int> result = std::forward<Body>(body)();
    if (!result.ok()) {
      std::move(result).error().restore();
      return -1;
    }
    return result.value();
  } catch (...) {
    raise_for_current_cpp_exception();
    return -1;
  }
}

// The interpreter-facing function of row I of a function table. One
// instantiation per row, so the row is known at compile time and needs no
// lookup per call.
template <const auto& Table, size_t I>
PyObject* function_entry(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) noexcept {
  return run_entry([&]() -> PyResult<PyRef> {
    constexpr const FunctionDesc& desc = Table[I];
    VESK_PY_ASSIGN_OR_RETURN(CallArgs bound,
                             CallArgs::bind(desc.params, desc.name, args, nargs, kwnames));
    return desc.impl.call(module, bound);
  });
}

template <const auto& Table, size_t I>
PyObject* noargs_function_entry(PyObject* module, PyObject*) noexcept {
  return run_entry([&]() -> PyResult<PyRef> {
    constexpr const FunctionDesc& desc = Table[I];
    static constexpr ParamList kNoParams{};
    VESK_PY_ASSIGN_OR_RETURN(CallArgs bound,
                             CallArgs::bind(kNoParams, desc.name, nullptr, 0, nullptr));
    return desc.impl.call(module, bound);
  });
}

// The name of row I as a C string.
template <const auto& Table, size_t I>
struct FunctionNameWriter {
  template <typename Sink>
  static constexpr void write(Sink& sink) {
    sink.put(Table[I].name);
  }
};

// The doc string of row I with its text signature.
template <const auto& Table, size_t I>
struct FunctionDocWriter {
  template <typename Sink>
  static constexpr void write(Sink& sink) {
    put_doc_with_signature(sink, Table[I].name, Table[I].params, Table[I].doc);
  }
};

template <const auto& Table, size_t I>
PyMethodDef function_method_def() {
  static_assert(params_well_formed(Table[I].params), "malformed parameter list");
  static_assert(Table[I].impl.set, "function without implementation");
  PyMethodDef def{};
  def.ml_name = kStaticCString<FunctionNameWriter<Table, I>>.data();
  def.ml_doc = kStaticCString<FunctionDocWriter<Table, I>>.data();
  if constexpr (param_count(Table[I].params) == 0) {
    def.ml_meth = noargs_function_entry<Table, I>;
    def.ml_flags = METH_NOARGS;
  } else {
    // The cast through a plain function pointer keeps -Wcast-function-type quiet;
    // the flags tell the interpreter the real signature.
    def.ml_meth = reinterpret_cast<PyCFunction>(
        reinterpret_cast<void (*)()>(function_entry<Table, I>));
    def.ml_flags = METH_FASTCALL | METH_KEYWORDS;
  }
  return def;
}

// The method table of a function table, ending with the empty sentinel row.
template <const auto& Table, size_t... I>
std::array<PyMethodDef, sizeof...(I) + 1> function_method_defs(std::index_sequence<I...>) {
  return {function_method_def<Table, I>()..., PyMethodDef{}};
}

template <const auto& Table>
std::array<PyMethodDef, Table.size() + 1> function_method_defs() {
  return function_method_defs<Table>(std::make_index_sequence<Table.size()>());
}

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_ENTRY_H_
