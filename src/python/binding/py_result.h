// PyResult<T>: a value or the DeferredException that stopped it.
#ifndef VESK_PYTHON_BINDING_PY_RESULT_H_
#define VESK_PYTHON_BINDING_PY_RESULT_H_

#include <utility>
#include <variant>

#include "python/binding/deferred_exception.h"

namespace vesk::py {

// The result type of the Python layers: failures are values here as in the
// C++ core, and turn into Python exceptions only at the entry point.
template <typename T>
class [[nodiscard]] PyResult {
 public:
  PyResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  PyResult(DeferredException error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }

  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  DeferredException& error() & { return std::get<1>(state_); }
  DeferredException&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, DeferredException> state_;
};

// For operations that produce nothing but may fail.
struct Done {};
using PyStatus = PyResult<Done>;
inline PyStatus ok_status() { return Done{}; }

}  // namespace vesk::py

#define VESK_PY_CONCAT_INNER(a, b) a##b
#define VESK_PY_CONCAT(a, b) VESK_PY_CONCAT_INNER(a, b)

// `VESK_PY_ASSIGN_OR_RETURN(auto name, expr);` evaluates `expr` (a PyResult)
// and either moves its value into the declaration or returns its failure
// from the enclosing function.
#define VESK_PY_ASSIGN_OR_RETURN(declaration, expr)                      \
  auto VESK_PY_CONCAT(vesk_py_result_, __LINE__) = (expr);                \
  if (!VESK_PY_CONCAT(vesk_py_result_, __LINE__).ok())                    \
    return std::move(VESK_PY_CONCAT(vesk_py_result_, __LINE__)).error();  \
  declaration = std::move(VESK_PY_CONCAT(vesk_py_result_, __LINE__)).value()

// `VESK_PY_RETURN_IF_ERROR(expr);` for a PyStatus.
#define VESK_PY_RETURN_IF_ERROR(expr)                                     \
  do {                                                                    \
    auto vesk_py_status = (expr);                                         \
    if (!vesk_py_status.ok()) return std::move(vesk_py_status).error();   \
  } while (false)

#endif  // VESK_PYTHON_BINDING_PY_RESULT_H_
