/*
 * Returns the cell's object after an acquire load when it is already published. Otherwise the
 * thread waits on the mutex without the GIL and rechecks. Only a thread that still finds the cell
 * empty retakes the GIL to create the object and publish it.
 */
#include "python/binding/once_cell.h"

namespace vesk::py {

PyObject* get_or_create(OnceCell& cell, PyObject* (*create)()) {
  if (PyObject* ready = cell.object.load(std::memory_order_acquire)) return ready;

  PyObject* result = nullptr;
  PyThreadState* state = PyEval_SaveThread();
  {
    std::lock_guard<std::mutex> lock(cell.creating);
    result = cell.object.load(std::memory_order_acquire);
    if (result == nullptr) {
      PyEval_RestoreThread(state);
      result = create();  // a refusal leaves the cell empty
      if (result != nullptr) cell.object.store(result, std::memory_order_release);
      state = PyEval_SaveThread();  // the error indicator survives this
    }
  }
  PyEval_RestoreThread(state);
  return result;
}

}  // namespace vesk::py
