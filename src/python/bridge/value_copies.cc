#include "python/bridge/value_copies.h"

namespace vesk::py {
namespace {

class Copier {
 public:
  explicit Copier(uint64_t max_nesting) : max_nesting_(max_nesting) {}

  // An empty handle when the value is nested too deep.
  PyResult<PyRef> copy(PyObject* value, uint64_t nesting) {
    ++values_;
    if (PyDict_CheckExact(value)) return copy_dict(value, nesting);
    if (PyList_CheckExact(value)) return copy_list(value, nesting);
    if (PyFloat_CheckExact(value)) {
      PyObject* made = PyFloat_FromDouble(PyFloat_AsDouble(value));
      if (made == nullptr) return DeferredException::fetch();
      return PyRef::steal(made);
    }
    return PyRef::borrow(value);
  }

  uint64_t values() const { return values_; }

 private:
  // Containers are copied whole (a dict with its hashed key table), which
  // costs less than inserting their items one by one; then the items that
  // are not to be shared are put in place of the copy's, which leaves a
  // dict's keys as they are (as iterating it allows).
  PyResult<PyRef> copy_dict(PyObject* dict, uint64_t nesting) {
    if (nesting >= max_nesting_) return PyRef();
    PyRef made = PyRef::steal(PyDict_Copy(dict));
    if (!made) return DeferredException::fetch();
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* item = nullptr;
    while (PyDict_Next(made.get(), &position, &key, &item)) {
      ++values_;  // the key, a str, shared
      if (is_shared(item)) {
        ++values_;
        continue;
      }
      VESK_PY_ASSIGN_OR_RETURN(PyRef copied, copy(item, nesting + 1));
      if (!copied) return PyRef();
      if (PyDict_SetItem(made.get(), key, copied.get()) < 0) return DeferredException::fetch();
    }
    return made;
  }

  PyResult<PyRef> copy_list(PyObject* list, uint64_t nesting) {
    if (nesting >= max_nesting_) return PyRef();
    const Py_ssize_t size = PyList_Size(list);
    PyRef made = PyRef::steal(PyList_GetSlice(list, 0, size));
    if (!made) return DeferredException::fetch();
    for (Py_ssize_t i = 0; i < size; ++i) {
      PyObject* item = PyList_GetItem(made.get(), i);
      if (is_shared(item)) {
        ++values_;
        continue;
      }
      VESK_PY_ASSIGN_OR_RETURN(PyRef copied, copy(item, nesting + 1));
      if (!copied) return PyRef();
      PyList_SetItem(made.get(), i, copied.release());  // steals; drops the shared item
    }
    return made;
  }

  // Strs, ints, bools and None, which a copy shares.
  static bool is_shared(PyObject* value) {
    return !PyDict_CheckExact(value) && !PyList_CheckExact(value) && !PyFloat_CheckExact(value);
  }

  uint64_t max_nesting_;
  uint64_t values_ = 0;
};

}  // namespace

PyResult<ValueCopy> copy_loaded_value(PyObject* value, uint64_t max_nesting) {
  Copier copier(max_nesting);
  VESK_PY_ASSIGN_OR_RETURN(PyRef copied, copier.copy(value, 0));
  if (!copied) return ValueCopy{};
  return ValueCopy{std::move(copied), copier.values()};
}

}  // namespace vesk::py
