// An optional value kept in its own allocation.
#ifndef VESK_CORE_TREE_HEAP_OPTIONAL_H_
#define VESK_CORE_TREE_HEAP_OPTIONAL_H_

#include <optional>
#include <type_traits>
#include <utility>

namespace vesk {

// Reads and writes like std::optional<T>, but is one pointer wide: the value,
// when there is one, lives on the heap. For what most nodes lack (see
// NodeMeta), so that a node stays small and moves cheaply, while the rare
// node that has it pays one allocation. Copies are deep.
template <class T>
class HeapOptional {
 public:
  using value_type = T;

  HeapOptional() noexcept = default;
  HeapOptional(std::nullopt_t) noexcept {}
  // From anything a T can be made of, as std::optional allows ("x" for a
  // string, a Tag for a tag). The constraints are separate terms, tried in
  // order, so that a copy never asks whether T is constructible: T may be
  // incomplete then (a Comment holds a HeapOptional<Comment>).
  template <class U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, HeapOptional>) &&
            (!std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>) &&
            (!std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>) &&
            std::is_constructible_v<T, U &&>
  HeapOptional(U&& value) : value_(new T(std::forward<U>(value))) {}
  HeapOptional(const std::optional<T>& value) {
    if (value) value_ = new T(*value);
  }
  HeapOptional(std::optional<T>&& value) {
    if (value) value_ = new T(std::move(*value));
  }
  HeapOptional(const HeapOptional& other) : value_(other.value_ ? new T(*other.value_) : nullptr) {}
  HeapOptional(HeapOptional&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  ~HeapOptional() { delete value_; }

  HeapOptional& operator=(const HeapOptional& other) {
    if (this != &other) *this = HeapOptional(other);
    return *this;
  }
  HeapOptional& operator=(HeapOptional&& other) noexcept {
    if (this != &other) {
      delete value_;
      value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
  }
  HeapOptional& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    T* made = new T(std::forward<Args>(args)...);
    delete value_;
    value_ = made;
    return *value_;
  }
  void reset() noexcept {
    delete value_;
    value_ = nullptr;
  }

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  T& operator*() noexcept { return *value_; }
  const T& operator*() const noexcept { return *value_; }
  T* operator->() noexcept { return value_; }
  const T* operator->() const noexcept { return value_; }
  template <class U>
  T value_or(U&& fallback) const {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }

  operator std::optional<T>() const {
    return value_ ? std::optional<T>(*value_) : std::nullopt;
  }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || *a == *b;
  }
  friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a.has_value(); }
  template <class U>
    requires(!std::is_same_v<U, HeapOptional> && !std::is_same_v<U, std::nullopt_t>)
  friend bool operator==(const HeapOptional& a, const U& value) {
    return a.has_value() && *a == value;
  }

 private:
  // A plain pointer, not a unique_ptr, keeps a class holding a HeapOptional
  // standard-layout (NodeMetaStorage needs that) with every standard library.
  T* value_ = nullptr;
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_HEAP_OPTIONAL_H_
