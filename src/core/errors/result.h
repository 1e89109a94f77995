// A value or the failure that prevented it: how the document core returns
// failures (nothing throws across a layer).
#ifndef VESK_CORE_ERRORS_RESULT_H_
#define VESK_CORE_ERRORS_RESULT_H_

#include <utility>
#include <variant>

namespace vesk {

// Either a T or an E. The failure type E must differ from T.
template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }

  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

}  // namespace vesk

#endif  // VESK_CORE_ERRORS_RESULT_H_
