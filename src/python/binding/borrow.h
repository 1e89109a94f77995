// The borrow counter of the module's objects.
#ifndef VESK_PYTHON_BINDING_BORROW_H_
#define VESK_PYTHON_BINDING_BORROW_H_

#include <atomic>
#include <cstdint>
#include <utility>

#include "python/binding/py_result.h"

namespace vesk::py {

// Sits beside the C++ record inside a Python object and says who is using the
// record: 0 free, n > 0 that many readers, -1 one writer. Methods that only
// read take a shared borrow, methods that change the record (or release the
// interpreter lock while working on it) take an exclusive one. A conflicting
// call fails at once instead of waiting, because the holder may be this very
// thread further up the stack (a handler called back into the object), where
// waiting would never end.
class BorrowFlag {
 public:
  bool try_share() {
    int64_t seen = state_.load(std::memory_order_relaxed);
    while (seen != kExclusive) {
      if (state_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }
  void end_share() { state_.fetch_sub(1, std::memory_order_release); }

  bool try_exclusive() {
    int64_t expected = 0;
    return state_.compare_exchange_strong(expected, kExclusive,
                                          std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  void end_exclusive() { state_.store(0, std::memory_order_release); }

 private:
  static constexpr int64_t kExclusive = -1;
  std::atomic<int64_t> state_{0};
};

// A shared borrow held for the guard's life.
class SharedBorrow {
 public:
  // Fails with RuntimeError "Already mutably borrowed" while a writer holds it.
  static PyResult<SharedBorrow> take(BorrowFlag& flag) {
    if (!flag.try_share()) {
      return DeferredException::pending(ExceptionKind::kRuntimeError,
                                        "Already mutably borrowed");
    }
    return SharedBorrow(flag);
  }
  SharedBorrow(SharedBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
  SharedBorrow& operator=(SharedBorrow&&) = delete;
  ~SharedBorrow() {
    if (flag_ != nullptr) flag_->end_share();
  }

 private:
  explicit SharedBorrow(BorrowFlag& flag) : flag_(&flag) {}
  BorrowFlag* flag_;
};

// An exclusive borrow held for the guard's life.
class ExclusiveBorrow {
 public:
  // Fails with RuntimeError "Already borrowed" while anyone holds it.
  static PyResult<ExclusiveBorrow> take(BorrowFlag& flag) {
    if (!flag.try_exclusive()) {
      return DeferredException::pending(ExceptionKind::kRuntimeError, "Already borrowed");
    }
    return ExclusiveBorrow(flag);
  }
  ExclusiveBorrow(ExclusiveBorrow&& other) noexcept
      : flag_(std::exchange(other.flag_, nullptr)) {}
  ExclusiveBorrow& operator=(ExclusiveBorrow&&) = delete;
  ~ExclusiveBorrow() {
    if (flag_ != nullptr) flag_->end_exclusive();
  }

 private:
  explicit ExclusiveBorrow(BorrowFlag& flag) : flag_(&flag) {}
  BorrowFlag* flag_;
};

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_BORROW_H_
