// The one way this extension includes the interpreter's C API.
//
// The module binds to the stable ABI of CPython 3.11 and later. Python.h at
// that level no longer pulls in the C library headers, so the few this layer
// needs are included here explicitly; every file of src/python includes this
// header instead of Python.h.
#ifndef VESK_PYTHON_BINDING_PYTHON_H_
#define VESK_PYTHON_BINDING_PYTHON_H_

#ifndef Py_LIMITED_API
#error "src/python is built against the stable ABI: define Py_LIMITED_API=0x030B0000"
#endif

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#endif  // VESK_PYTHON_BINDING_PYTHON_H_
