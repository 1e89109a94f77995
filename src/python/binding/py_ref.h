// PyRef: one owned (strong) reference to a Python object.
#ifndef VESK_PYTHON_BINDING_PY_REF_H_
#define VESK_PYTHON_BINDING_PY_REF_H_

#include <utility>

#include "python/binding/python.h"

namespace vesk::py {

// Owns one reference and gives it back when destroyed. Move-only, so a
// reference is released exactly once; empty (null) after a move or when a C API
// call that returns a new reference failed, in which case a Python error is set.
//
// Every operation that can change a reference count needs the interpreter
// lock: never destroy, reset or copy a non-empty PyRef while it is released.
class PyRef {
 public:
  PyRef() = default;

  // Takes over a new reference, as returned by most C API calls (may be null).
  static PyRef steal(PyObject* object) { return PyRef(object); }
  // Takes a new reference to a borrowed object.
  static PyRef borrow(PyObject* object) {
    Py_XINCREF(object);
    return PyRef(object);
  }
  static PyRef none() { return borrow(Py_None); }

  PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  PyRef& operator=(PyRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  ~PyRef() { Py_XDECREF(object_); }

  // A second owned reference to the same object.
  PyRef share() const { return borrow(object_); }

  PyObject* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Hands the reference to the caller (for returning it to the interpreter).
  [[nodiscard]] PyObject* release() { return std::exchange(object_, nullptr); }

  void reset(PyObject* object = nullptr) {
    PyObject* old = std::exchange(object_, object);
    // Decrement last: a finaliser run by it may look at this handle again.
    Py_XDECREF(old);
  }

 private:
  explicit PyRef(PyObject* object) : object_(object) {}

  PyObject* object_ = nullptr;
};

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_PY_REF_H_
