// How the declarative tables describe parameters, defaults and annotations.
//
// Every callable the module exposes is described once, as constexpr data: its
// name, parameters with their defaults and annotations, return annotation and
// doc text. From that one description come the interpreter's method tables
// (with the text signature at the head of each doc string), the argument
// binding and default values at run time, and the exported API description
// records, so none of them can disagree with another.
#ifndef VESK_PYTHON_BINDING_PARAMETER_H_
#define VESK_PYTHON_BINDING_PARAMETER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk::py {

// An annotation expression as the API description records write it. Most
// annotations are string constants holding the Python type text; a few are
// names, attribute accesses, references to one of the module's classes,
// subscripts or `|` unions built from other expressions.
enum class ExprKind : uint8_t {
  kAbsent,     // no annotation
  kStr,        // string constant `text`
  kInt,        // integer constant, decimal `text`
  kBool,       // boolean constant, `text` "true" or "false"
  kNone,       // the None constant
  kName,       // a bare name `text`
  kAttribute,  // `left`.`text`
  kClassRef,   // the module's class named `text`
  kSubscript,  // `left`[`right`]
  kBitOr,      // `left` | `right`
};

struct Expr {
  constexpr Expr() = default;
  constexpr explicit Expr(ExprKind kind, std::string_view text = {}, const Expr* left = nullptr,
                          const Expr* right = nullptr)
      : kind(kind), text(text), left(left), right(right) {}

  ExprKind kind = ExprKind::kAbsent;
  std::string_view text;
  const Expr* left = nullptr;
  const Expr* right = nullptr;
};

// The common forms. Composite expressions refer to their parts by address, so
// the parts must be constexpr objects with static storage.
constexpr Expr annotation(std::string_view python_type) {
  return Expr(ExprKind::kStr, python_type);
}
inline constexpr Expr kNoneConstant(ExprKind::kNone);
constexpr Expr name_expr(std::string_view name) { return Expr(ExprKind::kName, name); }
constexpr Expr attribute(const Expr& value, std::string_view attr) {
  return Expr(ExprKind::kAttribute, attr, &value);
}
constexpr Expr class_ref(std::string_view class_name) {
  return Expr(ExprKind::kClassRef, class_name);
}
constexpr Expr subscript(const Expr& value, const Expr& slice) {
  return Expr(ExprKind::kSubscript, {}, &value, &slice);
}
constexpr Expr bit_or(const Expr& left, const Expr& right) {
  return Expr(ExprKind::kBitOr, {}, &left, &right);
}
inline constexpr Expr kBuiltins = name_expr("builtins");
inline constexpr Expr kTyping = name_expr("typing");

// A parameter's default value. Only constants occur: None, a bool, an integer
// or a text.
enum class DefaultKind : uint8_t { kRequired, kNone, kBool, kInt, kStr };

struct Default {
  constexpr Default() = default;
  constexpr explicit Default(DefaultKind kind, int64_t number = 0, std::string_view text = {})
      : kind(kind), number(number), text(text) {}

  DefaultKind kind = DefaultKind::kRequired;
  int64_t number = 0;     // kBool (0 or 1) and kInt
  std::string_view text;  // kStr
};

constexpr Default default_none() { return Default(DefaultKind::kNone); }
constexpr Default default_bool(bool value) {
  return Default(DefaultKind::kBool, value ? 1 : 0);
}
constexpr Default default_int(int64_t value) { return Default(DefaultKind::kInt, value); }
constexpr Default default_str(std::string_view value) {
  return Default(DefaultKind::kStr, 0, value);
}

// One parameter. All parameters are positional-or-keyword; those without a
// default are required and come first.
struct Param {
  constexpr Param() = default;
  constexpr Param(std::string_view name, Expr annotation, Default default_value = {})
      : name(name), annotation(annotation), default_value(default_value) {}

  std::string_view name;
  Expr annotation;
  Default default_value;
};

// Room for the longest parameter list; unused trailing entries have no name.
inline constexpr size_t kMaxParams = 12;
using ParamList = std::array<Param, kMaxParams>;

constexpr size_t param_count(const ParamList& params) {
  size_t n = 0;
  while (n < params.size() && !params[n].name.empty()) ++n;
  return n;
}

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_PARAMETER_H_
