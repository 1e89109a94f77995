/*
 * Reads Python values as bools, integer digits or doubles. python_bool accepts only True, False
 * and NumPy bools. append_python_int accepts ints and __index__ objects and writes their digits
 * through append_int_object. python_float accepts floats and __float__ objects. Each reading turns
 * away some kinds outright (str in all three, arrays and complex values in the numeric ones), and
 * conversion errors are cleared. The one failure passed on is an int whose digits the interpreter
 * refuses to write.
 */
#include "python/bridge/python_scalars.h"

#include <charconv>

#include "python/binding/arguments.h"
#include "python/binding/py_ref.h"
#include "python/bridge/numpy_arrays.h"

namespace vesk::py {
namespace {

void append_int64(std::string& out, long long value) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

// The digits of an int object.
PyResult<bool> append_int_object(PyObject* number, std::string& out) {
  // An int that fits a long long is written with to_chars. A nonzero overflow means it does not
  // fit (2**70, for example), so PyNumber_ToBase writes its digits instead; that call can fail for
  // an int past the interpreter's digit limit.
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
  if (overflow == 0) {
    if (value == -1 && PyErr_Occurred()) return DeferredException::fetch();
    append_int64(out, value);
    return true;
  }
  PyRef digits = PyRef::steal(PyNumber_ToBase(number, 10));
  if (!digits) return DeferredException::fetch();
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(digits.get(), &size);
  if (data == nullptr) return DeferredException::fetch();
  out.append(data, static_cast<size_t>(size));
  return true;
}

}  // namespace

std::optional<bool> python_bool(PyObject* value) {
  if (value == Py_True) return true;
  if (value == Py_False) return false;
  // Plain ints, floats and strs are never read as bools, so 1 or 0.0 stay numbers and skip the
  // NumPy lookup.
  if (PyLong_Check(value) || PyFloat_Check(value) || PyUnicode_Check(value)) return std::nullopt;
  if (is_numpy_bool(value)) {
    const int truth = PyObject_IsTrue(value);
    if (truth < 0) {
      PyErr_Clear();
      return std::nullopt;
    }
    return truth != 0;
  }
  return std::nullopt;
}

PyResult<bool> append_python_int(PyObject* value, std::string& out) {
  if (PyLong_Check(value)) return append_int_object(value, out);
  if (PyFloat_Check(value) || PyUnicode_Check(value) || !PyIndex_Check(value) ||
      is_ndarray(value)) {
    return false;
  }
  PyRef index = PyRef::steal(PyNumber_Index(value));
  if (!index) {
    PyErr_Clear();
    return false;
  }
  return append_int_object(index.get(), out);
}

std::optional<double> python_float(PyObject* value) {
  if (PyFloat_Check(value)) return PyFloat_AsDouble(value);
  if (PyComplex_Check(value) || PyUnicode_Check(value) || is_ndarray(value) ||
      is_numpy_complex(value)) {
    return std::nullopt;
  }
  const double number = PyFloat_AsDouble(value);
  if (number == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return number;
}

}  // namespace vesk::py
