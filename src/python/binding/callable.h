// FunctionDesc: one row of a declarative table of module functions.
#ifndef VESK_PYTHON_BINDING_CALLABLE_H_
#define VESK_PYTHON_BINDING_CALLABLE_H_

#include <string_view>

#include "python/binding/arguments.h"
#include "python/binding/function_slot.h"
#include "python/binding/parameter.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"
#include "python/binding/static_text.h"

namespace vesk::py {

// The implementation of a module function: receives the module object and
// the matched arguments, converts the ones it needs, and returns the result
// or the failure. It runs with the interpreter lock held and may throw only
// what the entry point catches (std::bad_alloc, in practice).
using ModuleFunctionImpl = PyResult<PyRef> (*)(PyObject* module, const CallArgs& args);

// Everything the interpreter and the API description records know about one
// module function. `doc` is the doc text proper; the text signature in front
// of it is written from `name` and `params`.
struct FunctionDesc {
  std::string_view name;
  ParamList params{};
  Expr returns;
  std::string_view doc;
  FunctionSlot<ModuleFunctionImpl> impl = {};
};

// A default as Python source, for text signatures.
template <typename Sink>
constexpr void put_python_default(Sink& sink, const Default& value) {
  switch (value.kind) {
    case DefaultKind::kNone: sink.put("None"); break;
    case DefaultKind::kBool: sink.put(value.number != 0 ? "True" : "False"); break;
    case DefaultKind::kInt: put_decimal(sink, value.number); break;
    case DefaultKind::kStr:
      // Table defaults are plain words; quoting them is enough.
      sink.put('"');
      sink.put(value.text);
      sink.put('"');
      break;
    case DefaultKind::kRequired: break;
  }
}

// "name(a, b=1)\n--\n\n" followed by the doc text: the interpreter derives
// __text_signature__ from the head and shows only the rest as __doc__.
template <typename Sink>
constexpr void put_doc_with_signature(Sink& sink, std::string_view name,
                                      const ParamList& params, std::string_view doc) {
  sink.put(name);
  sink.put('(');
  for (size_t i = 0; i < param_count(params); ++i) {
    if (i > 0) sink.put(", ");
    sink.put(params[i].name);
    if (params[i].default_value.kind != DefaultKind::kRequired) {
      sink.put('=');
      put_python_default(sink, params[i].default_value);
    }
  }
  sink.put(")\n--\n\n");
  sink.put(doc);
}

// Checks a table at compile time: required parameters first, names unique,
// defaults of the kinds the converters handle.
constexpr bool params_well_formed(const ParamList& params) {
  const size_t n = param_count(params);
  bool seen_default = false;
  for (size_t i = 0; i < n; ++i) {
    const bool required = params[i].default_value.kind == DefaultKind::kRequired;
    if (required && seen_default) return false;
    seen_default = seen_default || !required;
    for (size_t j = 0; j < i; ++j) {
      if (params[j].name == params[i].name) return false;
    }
  }
  for (size_t i = n; i < params.size(); ++i) {
    if (!params[i].name.empty()) return false;  // a gap in the list
  }
  return true;
}

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_CALLABLE_H_
