// FunctionSlot: a function pointer in a compile-time table that knows
// whether it was given one.
#ifndef VESK_PYTHON_BINDING_FUNCTION_SLOT_H_
#define VESK_PYTHON_BINDING_FUNCTION_SLOT_H_

namespace vesk::py {

// The tables check at compile time which implementations a row has, and
// dispatch on it. Comparing a function's address with null is no constant
// expression for g++ once -fsanitize=null instruments the code (the
// sanitizer build), so the slot records at construction whether it was set.
// A row names its function as before (`.read = some_function`).
template <typename Function>
struct FunctionSlot {
  Function call = nullptr;
  bool set = false;

  constexpr FunctionSlot() = default;
  constexpr FunctionSlot(Function function) : call(function), set(true) {}  // NOLINT: implicit
};

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_FUNCTION_SLOT_H_
