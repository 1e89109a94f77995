// The type-handler registry and the module functions that use it.
//
// A type handler teaches the module one Python type: `python_type` (what
// isinstance accepts as its second argument; None switches the handler off
// for writing and validation), `to_yaml(value)` -> str, `validate(value)` ->
// bool, and for loading `can_parse(text)` -> bool and `from_yaml(text)` ->
// value. Attributes are looked up at each use; nothing is checked when a
// handler is registered.
//
// Handlers are registered by name in one process-wide, insertion-ordered
// registry; a name of "!" alone, or empty, is refused with ValueError (its
// values would be written with the tag that reads any text as a string).
// Values are written tagged "!" and the name without its leading "!"s,
// %-escaped where a tag cannot hold a character as it is. Writing and validation try them newest first; loading looks a
// scalar's tag text up by exact name (to_python.h).
#ifndef VESK_PYTHON_BRIDGE_TYPE_HANDLERS_H_
#define VESK_PYTHON_BRIDGE_TYPE_HANDLERS_H_

#include <string>
#include <string_view>
#include <variant>

#include "python/binding/arguments.h"
#include "python/binding/deferred_exception.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// True when no handler is registered; lets converters skip the lookup.
bool type_registry_is_empty();

// A new reference to the handler registered under exactly `name`, or an
// empty handle. Needs the interpreter lock.
PyRef type_handler_named(std::string_view name);

// What custom_type_to_yaml found for a value.
struct CustomTypeMatched {
  std::string name;  // the registry name
  std::string text;  // what to_yaml returned
};
struct CustomTypeNoMatch {};
// Matched, the failure of to_yaml (as raised), or no handler claimed the value.
using CustomTypeMatch = std::variant<CustomTypeMatched, DeferredException, CustomTypeNoMatch>;

// The first handler, newest first, whose python_type the value is an
// instance of decides: its to_yaml result when that is a str, NoMatch when
// it is anything else. Handlers whose python_type is None or cannot be looked
// up or tested are passed over. Needs the interpreter lock.
CustomTypeMatch custom_type_to_yaml(PyObject* value);

// A registry name as a tag suffix: handlers registered as "!point" and as
// "point" both tag their values "!point".
std::string_view without_leading_bangs(std::string_view name);

// The nesting of containers validate_custom_types walks before it fails with
// YamlMaxDepthError (a container that holds itself would never end).
inline constexpr uint64_t kValidateMaxDepth = 1000;

// Module functions (see module_functions.h).
PyResult<PyRef> register_type(PyObject* module, const CallArgs& args);
PyResult<PyRef> remove_type(PyObject* module, const CallArgs& args);
PyResult<PyRef> clear_type_handlers(PyObject* module, const CallArgs& args);
PyResult<PyRef> validate_custom_types(PyObject* module, const CallArgs& args);

}  // namespace vesk::py

#endif  // VESK_PYTHON_BRIDGE_TYPE_HANDLERS_H_
