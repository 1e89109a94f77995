// Calls into Python code that may call this module again.
//
// A type handler's `to_yaml` may call safe_dump, a validator may load, a
// file object's `read` may step the stream that reads it. Each such round
// trip nests the module's native frames and the interpreter's on the C
// stack, and nothing in the Python code bounds how deep: a handler that
// dumps its own type would run the thread's stack out and crash the
// process. Every such call goes through `guarded_call`, which first takes
// the interpreter's recursion check (counted against sys.getrecursionlimit,
// as a call from C into Python should be) and then checks that the thread's
// native stack has room for another round trip. Either failing raises
// RecursionError, as the standard json module does in the same case.
#ifndef VESK_PYTHON_BINDING_GUARDED_CALL_H_
#define VESK_PYTHON_BINDING_GUARDED_CALL_H_

#include <cstddef>
#include <utility>

#include "python/binding/python.h"

namespace vesk::py {

// Native stack a round trip through Python and back into the module may
// take, kept free below every guarded call. Sanitizer builds make frames
// several times larger.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kGuardedCallStackReserve = size_t{2} << 20;
#else
inline constexpr size_t kGuardedCallStackReserve = size_t{256} << 10;
#endif

// Enters the checks for one call; false with RecursionError set when either
// refuses. Every true must be matched by leave_guarded_call().
bool enter_guarded_call();
inline void leave_guarded_call() { Py_LeaveRecursiveCall(); }

// Runs `call` (which returns a new reference or null with an exception set)
// under the checks above. Needs the interpreter lock.
template <class Call>
PyObject* guarded_call(Call&& call) {
  if (!enter_guarded_call()) return nullptr;
  PyObject* result = std::forward<Call>(call)();
  leave_guarded_call();
  return result;
}

// Whether the exception now set must reach the caller as it is, never
// folded into a data error of this module: MemoryError, RecursionError, and
// anything that is not an Exception (KeyboardInterrupt, SystemExit). Needs
// the interpreter lock and a set exception.
bool exception_must_propagate();

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_GUARDED_CALL_H_
