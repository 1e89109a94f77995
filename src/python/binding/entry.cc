/*
 * Rethrows the active C++ exception to sort it by type, so it must run inside a catch handler.
 */
#include "python/binding/entry.h"

namespace vesk::py {

void raise_for_current_cpp_exception() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_Format(PyExc_SystemError, "internal error: %s", error.what());
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "internal error: unknown C++ exception");
  }
}

}  // namespace vesk::py
