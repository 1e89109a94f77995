// Guards for the interpreter lock (the GIL).
#ifndef VESK_PYTHON_BINDING_GIL_H_
#define VESK_PYTHON_BINDING_GIL_H_

#include <cstddef>
#include <utility>

#include "python/binding/python.h"

namespace vesk::py {

// Releases the interpreter lock for the guard's scope so other Python threads
// run while this one does pure C++ work (loading, splicing, emitting), and
// takes it back on scope exit. Inside the scope nothing may touch a PyObject,
// not even to drop a reference: work only on C++ data owned by the call,
// immutable shared texts and once-initialised statics.
class GilRelease {
 public:
  GilRelease() : state_(PyEval_SaveThread()) {}
  GilRelease(const GilRelease&) = delete;
  GilRelease& operator=(const GilRelease&) = delete;
  ~GilRelease() { PyEval_RestoreThread(state_); }

 private:
  PyThreadState* state_;
};

// Runs `work` with the interpreter lock released and returns its result. The
// result is built before the lock comes back, so it must not own Python
// references.
template <typename Work>
decltype(auto) without_gil(Work&& work) {
  GilRelease released;
  return std::forward<Work>(work)();
}

// Texts shorter than this are read with the interpreter lock held. Giving
// the lock up and taking it back costs about as much as parsing a short
// text, and when other threads wait for the lock, taking it back can wait a
// whole switch interval: a few kilobytes are parsed long before either would
// pay. Past this size a parse takes tens of microseconds, and other threads
// may run meanwhile.
inline constexpr size_t kLeastTextReadWithoutGil = size_t{16} << 10;

// Runs `work`, which reads a text of `text_bytes`, with the interpreter lock
// released when the text is long enough for that to pay (see above); the
// same rules as without_gil hold either way.
template <typename Work>
decltype(auto) without_gil_for_text(size_t text_bytes, Work&& work) {
  if (text_bytes < kLeastTextReadWithoutGil) return std::forward<Work>(work)();
  GilRelease released;
  return std::forward<Work>(work)();
}

// Takes the interpreter lock from a thread that may or may not hold it, for
// calling back into Python from code that runs with it released (a file
// object's read method under a streaming parser, for instance).
class GilAcquire {
 public:
  GilAcquire() : state_(PyGILState_Ensure()) {}
  GilAcquire(const GilAcquire&) = delete;
  GilAcquire& operator=(const GilAcquire&) = delete;
  ~GilAcquire() { PyGILState_Release(state_); }

 private:
  PyGILState_STATE state_;
};

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_GIL_H_
