// Process-wide cells for class objects that are made on first use.
#ifndef VESK_PYTHON_BINDING_ONCE_CELL_H_
#define VESK_PYTHON_BINDING_ONCE_CELL_H_

#include <atomic>
#include <mutex>

#include "python/binding/python.h"

namespace vesk::py {

// Holds one Python object (a class, in practice) for the rest of the process,
// made by the first use. Threads may race for that first use: exactly one
// object is ever published. Never destroyed and never cleared, so the
// reference is never dropped (which would need the interpreter lock at exit).
struct OnceCell {
  std::atomic<PyObject*> object{nullptr};
  std::mutex creating;
};

// The object of `cell`, made by `create` (which runs with the interpreter
// lock held and returns a new reference, or null with a Python error set) when
// the cell is empty. Returns a borrowed reference, or null with the error of
// a refused creation (the cell stays empty, and the next use tries again).
//
// Needs the interpreter lock. A thread that finds the cell empty gives the
// lock up before it waits on the cell's mutex: the thread that is creating
// the object holds that mutex and needs the interpreter lock for the
// creation, so waiting with the lock held could never end.
PyObject* get_or_create(OnceCell& cell, PyObject* (*create)());

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_ONCE_CELL_H_
