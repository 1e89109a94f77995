#include "python/binding/guarded_call.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace vesk::py {
namespace {

// The lowest address of this thread's stack that guarded calls may reach
// down to; 0 when the platform does not tell (the interpreter's own check
// then stands alone). Stacks grow down on every platform this builds for.
uintptr_t stack_floor() {
  thread_local const uintptr_t floor = [] {
    uintptr_t found = 0;
#if defined(__linux__)
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      void* low = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attributes, &low, &size) == 0 && low != nullptr) {
        // A thread with a small stack keeps half of it in reserve.
        const size_t reserve = std::min(kGuardedCallStackReserve, size / 2);
        found = reinterpret_cast<uintptr_t>(low) + reserve;
      }
      pthread_attr_destroy(&attributes);
    }
#endif
    return found;
  }();
  return floor;
}

}  // namespace

bool enter_guarded_call() {
  if (Py_EnterRecursiveCall(" while calling Python code from vesk_yaml") != 0) return false;
  const uintptr_t floor = stack_floor();
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (floor != 0 && here < floor) {
    Py_LeaveRecursiveCall();
    PyErr_SetString(PyExc_RecursionError,
                    "maximum recursion depth exceeded while calling Python code from vesk_yaml "
                    "(the thread's stack is nearly used up)");
    return false;
  }
  return true;
}

bool exception_must_propagate() {
  return PyErr_ExceptionMatches(PyExc_MemoryError) ||
         PyErr_ExceptionMatches(PyExc_RecursionError) ||
         !PyErr_ExceptionMatches(PyExc_Exception);
}

}  // namespace vesk::py
