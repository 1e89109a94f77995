// A stack that keeps its first entries inside the object itself.
//
// The scanner and the parser keep one stack per kind of open structure
// (collections, flow levels, possible keys, parser states). Ordinary
// nesting fits in a few entries, so with room for them inside the stack a
// short text's parse allocates none of them: on a text of a line or two
// those allocations and their frees were a sixth of the parser's work.
// Deeper nesting moves the entries to the heap, doubling the room.
//
// Only for entries that are plain bytes (trivially copyable): the room is
// left unwritten until an entry is pushed, nothing is destroyed, and
// growing copies bytes. The stack points into itself while it uses its
// own room, so it is neither copied nor moved.
#ifndef VESK_KERVAL_INLINE_STACK_H_
#define VESK_KERVAL_INLINE_STACK_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

namespace kerval {

template <class T, size_t kRoom>
class InlineStack {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "an InlineStack holds plain bytes only");
  static_assert(kRoom > 0);
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

 public:
  InlineStack() = default;
  InlineStack(const InlineStack&) = delete;
  InlineStack& operator=(const InlineStack&) = delete;
  ~InlineStack() {
    if (data_ != own_room()) ::operator delete(data_);
  }

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

  void push_back(const T& value) {
    if (size_ == capacity_) [[unlikely]] grow();
    data_[size_++] = value;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }

  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::reverse_iterator<T*> rbegin() { return std::reverse_iterator<T*>(end()); }
  std::reverse_iterator<T*> rend() { return std::reverse_iterator<T*>(begin()); }

 private:
  T* own_room() { return reinterpret_cast<T*>(room_); }

  [[gnu::noinline]] void grow() {
    const size_t capacity = capacity_ * 2;
    T* bigger = static_cast<T*>(::operator new(capacity * sizeof(T)));
    std::memcpy(static_cast<void*>(bigger), data_, size_ * sizeof(T));
    if (data_ != own_room()) ::operator delete(data_);
    data_ = bigger;
    capacity_ = capacity;
  }

  T* data_ = own_room();
  size_t size_ = 0;
  size_t capacity_ = kRoom;
  alignas(T) unsigned char room_[kRoom * sizeof(T)];
};

}  // namespace kerval

#endif  // VESK_KERVAL_INLINE_STACK_H_
