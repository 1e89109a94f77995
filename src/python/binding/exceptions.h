// The module's exception classes and the exception kinds a failure can name.
#ifndef VESK_PYTHON_BINDING_EXCEPTIONS_H_
#define VESK_PYTHON_BINDING_EXCEPTIONS_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "python/binding/python.h"

namespace vesk::py {

// The class of a failure that is raised later. A plain value, so failures can
// be described while the interpreter lock is released (see DeferredException).
//
// The first ten are the module's own classes, in the alphabetical order in
// which the module adds them; the rest are the interpreter's built-in classes
// that this system raises.
enum class ExceptionKind : uint8_t {
  kYamlDuplicateKeyError,
  kYamlEditError,
  kYamlMaxDepthError,
  kYamlParseError,
  kYamlPathError,
  kYamlSerializeError,
  kYamlTagError,
  kYamlTagSkip,
  kYamlTypeError,
  kYamlValidateError,
  // Built-in classes.
  kKeyError,
  kIndexError,
  kValueError,
  kOSError,
  kTypeError,
  kOverflowError,
  kRuntimeError,
  kMemoryError,
  kSystemError,
  // The subclasses of OSError that Python's own file functions raise for
  // these errors (see os_error_kind).
  kFileNotFoundError,
  kPermissionError,
  kIsADirectoryError,
  kNotADirectoryError,
};

inline constexpr std::array<ExceptionKind, 10> kModuleExceptionKinds = {
    ExceptionKind::kYamlDuplicateKeyError, ExceptionKind::kYamlEditError,
    ExceptionKind::kYamlMaxDepthError,     ExceptionKind::kYamlParseError,
    ExceptionKind::kYamlPathError,         ExceptionKind::kYamlSerializeError,
    ExceptionKind::kYamlTagError,          ExceptionKind::kYamlTagSkip,
    ExceptionKind::kYamlTypeError,         ExceptionKind::kYamlValidateError,
};

// The bare names of the module's own classes, in the order of
// kModuleExceptionKinds.
inline constexpr std::array<std::string_view, 10> kModuleExceptionNames = {
    "YamlDuplicateKeyError", "YamlEditError",     "YamlMaxDepthError", "YamlParseError",
    "YamlPathError",         "YamlSerializeError", "YamlTagError",      "YamlTagSkip",
    "YamlTypeError",         "YamlValidateError",
};

// The bare class name of one of the module's own classes ("YamlParseError");
// empty for a built-in kind.
constexpr std::string_view module_exception_name(ExceptionKind kind) {
  const auto index = static_cast<size_t>(kind);
  return index < kModuleExceptionNames.size() ? kModuleExceptionNames[index]
                                              : std::string_view();
}

// The class object for `kind` (a borrowed reference that lives for the rest of
// the process), or null with a Python error set when the interpreter refuses to
// create it. The module's classes are made on first use, once per process even
// when threads race; a refused creation is retried by the next use. Needs the
// interpreter lock (and may release it while another thread creates the class).
PyObject* exception_class(ExceptionKind kind);

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_EXCEPTIONS_H_
