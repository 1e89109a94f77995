// What the module object holds, in the order it is filled: the exception
// classes (exceptions.h), the classes, then the functions
// (module_functions.h).
#ifndef VESK_PYTHON_MODULE_MODULE_API_H_
#define VESK_PYTHON_MODULE_MODULE_API_H_

#include <array>
#include <string_view>

namespace vesk::py {

inline constexpr char kModuleDocText[] =
    "A Python module implemented in C++.\n"
    "\n"
    "vesk-yaml: high-performance YAML parsing with perfect round-trip support.";
inline constexpr std::string_view kModuleDoc = kModuleDocText;

// The module's classes, by name, in the order the module adds them
// (module.cc holds their class tables in the same order).
inline constexpr std::array<std::string_view, 3> kModuleClassNames = {"YamlDocument", "YAML",
                                                                       "StreamIterator"};

}  // namespace vesk::py

#endif  // VESK_PYTHON_MODULE_MODULE_API_H_
