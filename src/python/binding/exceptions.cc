/*
 * Maps each ExceptionKind to a class object. Built-in kinds get the interpreter's existing
 * classes. Module kinds get classes created on first use through one OnceCell each. Creation picks
 * a base class per kind and names the class under vesk_yaml.
 */
#include "python/binding/exceptions.h"

#include <array>
#include <string>
#include <utility>

#include "python/binding/once_cell.h"

namespace vesk::py {
namespace {

OnceCell& cell(ExceptionKind kind) {
  static OnceCell cells[kModuleExceptionKinds.size()];
  // The enum lists the module kinds first, so their values 0 to 9 index this array directly.
  return cells[static_cast<size_t>(kind)];
}

bool is_module_class(ExceptionKind kind) {
  // For example kKeyError has value 10, so it is a built-in kind.
  return static_cast<size_t>(kind) < kModuleExceptionKinds.size();
}

// Needs the interpreter lock.
PyObject* create_class(ExceptionKind kind) {
  PyObject* base = nullptr;
  switch (kind) {
    case ExceptionKind::kYamlTypeError:
      base = PyExc_TypeError;
      break;
    case ExceptionKind::kYamlTagSkip:
      // YamlTagSkip subclasses YamlTagError, which is fetched or created first; if that fails, its
      // error is left set.
      base = exception_class(ExceptionKind::kYamlTagError);
      if (base == nullptr) return nullptr;
      break;
    default:
      base = PyExc_ValueError;
      break;
  }
  // "vesk_yaml." + name: the part before the dot becomes __module__.
  std::string qualified = "vesk_yaml.";
  qualified += module_exception_name(kind);
  // kYamlParseError gives "vesk_yaml.YamlParseError", so its __module__ is vesk_yaml.
  PyObject* created = PyErr_NewException(qualified.c_str(), base, nullptr);
  if (created == nullptr) {
    PyErr_SetString(PyExc_SystemError, "Failed to initialize new exception type.");
  }
  return created;
}

PyObject* builtin_class(ExceptionKind kind) {
  switch (kind) {
    case ExceptionKind::kKeyError: return PyExc_KeyError;
    case ExceptionKind::kIndexError: return PyExc_IndexError;
    case ExceptionKind::kValueError: return PyExc_ValueError;
    case ExceptionKind::kOSError: return PyExc_OSError;
    case ExceptionKind::kTypeError: return PyExc_TypeError;
    case ExceptionKind::kOverflowError: return PyExc_OverflowError;
    case ExceptionKind::kRuntimeError: return PyExc_RuntimeError;
    case ExceptionKind::kMemoryError: return PyExc_MemoryError;
    case ExceptionKind::kFileNotFoundError: return PyExc_FileNotFoundError;
    case ExceptionKind::kPermissionError: return PyExc_PermissionError;
    case ExceptionKind::kIsADirectoryError: return PyExc_IsADirectoryError;
    case ExceptionKind::kNotADirectoryError: return PyExc_NotADirectoryError;
    // kSystemError lands here.
    default: return PyExc_SystemError;
  }
}

// One creator per class of ours, for the cells.
template <ExceptionKind Kind>
PyObject* create_class_of() {
  // get_or_create takes a function with no arguments, so the kind is fixed per instantiation.
  return create_class(Kind);
}

template <size_t... I>
constexpr auto make_creators(std::index_sequence<I...>) {
  return std::array<PyObject* (*)(), sizeof...(I)>{
      &create_class_of<kModuleExceptionKinds[I]>...};
}

}  // namespace

PyObject* exception_class(ExceptionKind kind) {
  if (!is_module_class(kind)) return builtin_class(kind);
  static constexpr auto kCreators =
      make_creators(std::make_index_sequence<kModuleExceptionKinds.size()>());
  const auto index = static_cast<size_t>(kind);
  return get_or_create(cell(kind), kCreators[index]);
}

}  // namespace vesk::py
