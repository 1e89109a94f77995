// The typed reading of a plain scalar's text under a schema.
#ifndef VESK_CORE_SCALARS_RESOLVED_SCALAR_H_
#define VESK_CORE_SCALARS_RESOLVED_SCALAR_H_

#include <cstdint>
#include <string_view>
#include <variant>

namespace vesk {

// The null alternative of ResolvedScalar.
struct ScalarNull {
  friend bool operator==(ScalarNull, ScalarNull) { return true; }
};

// Null, bool, signed 64-bit integer, double, or the text itself. The text
// alternative is the text that was resolved exactly as passed (untrimmed), a
// view of the caller's storage: a ResolvedScalar must not outlive the text it
// was read from. The alternatives' order is fixed; callers switch on index().
using ResolvedScalar = std::variant<ScalarNull, bool, int64_t, double, std::string_view>;

inline ResolvedScalar null_scalar() { return ResolvedScalar(std::in_place_type<ScalarNull>); }
inline ResolvedScalar bool_scalar(bool value) {
  return ResolvedScalar(std::in_place_type<bool>, value);
}
inline ResolvedScalar int_scalar(int64_t value) {
  return ResolvedScalar(std::in_place_type<int64_t>, value);
}
inline ResolvedScalar float_scalar(double value) {
  return ResolvedScalar(std::in_place_type<double>, value);
}
inline ResolvedScalar text_scalar(std::string_view text) {
  return ResolvedScalar(std::in_place_type<std::string_view>, text);
}

}  // namespace vesk

#endif  // VESK_CORE_SCALARS_RESOLVED_SCALAR_H_
