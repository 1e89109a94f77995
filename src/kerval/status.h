// Success-or-failure results of the scanner and parser. Failures travel as
// values: nothing in this library throws across a call boundary.
#ifndef VESK_KERVAL_STATUS_H_
#define VESK_KERVAL_STATUS_H_

#include <cassert>
#include <memory>
#include <utility>
#include <variant>

#include "kerval/parse_failure.h"

namespace kerval {

// Success, or the ParseFailure that ended the operation. One pointer wide,
// so the hot success path costs a null test.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(ParseFailure failure) : failure_(box_parse_failure(std::move(failure))) {}
  explicit Status(ParseFailurePtr failure) : failure_(std::move(failure)) {}

  bool ok() const { return failure_ == nullptr; }
  explicit operator bool() const { return ok(); }

  const ParseFailure& failure() const& {
    assert(failure_);
    return *failure_;
  }
  ParseFailure take_failure() && {
    assert(failure_);
    return std::move(*failure_);
  }
  ParseFailurePtr release_failure() && { return std::move(failure_); }

 private:
  ParseFailurePtr failure_;
};

// A value of type T, or the ParseFailure that prevented it. The failure is
// held out of line, so that dropping a result that holds a value costs
// the value's own destructor and no more.
template <class T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  // Builds the value in its place: for large values (events) that saves
  // moving a just-built temporary.
  template <class... Args>
  explicit Expected(std::in_place_t, Args&&... args)
      : v_(std::in_place_index<0>, std::forward<Args>(args)...) {}
  Expected(ParseFailure failure)
      : v_(std::in_place_index<1>, box_parse_failure(std::move(failure))) {}
  Expected(Status&& status) : v_(std::in_place_index<1>, std::move(status).release_failure()) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const ParseFailure& failure() const& { return *std::get<1>(v_); }
  ParseFailure take_failure() && { return std::move(*std::get<1>(v_)); }
  Status status() && { return ok() ? Status() : Status(std::move(std::get<1>(v_))); }

 private:
  std::variant<T, ParseFailurePtr> v_;
};

}  // namespace kerval

// Returns from the enclosing function when `expr` (a Status) failed.
#define KERVAL_TRY(expr)                    \
  do {                                      \
    ::kerval::Status kerval_try_s_ = (expr); \
    if (!kerval_try_s_.ok()) return kerval_try_s_; \
  } while (0)

#endif  // VESK_KERVAL_STATUS_H_
