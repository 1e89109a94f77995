// The array that holds a mapping's pairs, with room for one pointer that
// only large mappings need.
//
// A mapping is one of the commonest boxes of a tree (every record of a
// record dump is one), and its box is mostly this array's bookkeeping. So
// it is as small as it can be: the pointer to the elements and a size and a
// capacity of 32 bits (an array of 2^32 pairs would take hundreds of
// gigabytes), of which one bit is lent to the owner (see owner_bit). The pointer a mapping of more than a few pairs needs beside
// them (its key index, see MappingPairs) is not a member: an array whose
// capacity is at least HeadFrom keeps it in a word of its allocation,
// right before the first element, so the many small mappings of a tree pay
// nothing for it. The array only keeps the head word across reallocations;
// what it points to belongs to the array's owner.
//
// Arrays of up to tree_slab::kMaxSize bytes without a head (a record's five
// pairs) are cut from the tree slab; larger ones come from the C allocator,
// which grows them, and shrinks them to their size, in place where it can
// (realloc). That is why T must hold no pointer into itself: elements move
// by their bytes, never by move construction (Node is such a type, see
// node.h), and moving the array moves a pointer.
//
// T may be incomplete where a PairArray<T, ...> member is declared; members
// that need its size are instantiated where it is complete.
#ifndef VESK_CORE_TREE_PAIR_ARRAY_H_
#define VESK_CORE_TREE_PAIR_ARRAY_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/tree/tree_slab.h"

namespace vesk {

template <class T, class Head, size_t HeadFrom>
class PairArray {
 public:
  // The most elements an array holds: the capacity takes 31 bits.
  static constexpr size_t kMaxSize = 0x7FFF'FFFF;

  // Moving an array moves its elements, never the owner's bit (each object
  // keeps its own: the owner moves it, if it should travel).
  PairArray() noexcept = default;
  PairArray(PairArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(other.capacity_) {
    other.capacity_ = 0;
  }
  PairArray& operator=(PairArray&& other) noexcept {
    if (this != &other) {
      free_all();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = other.capacity_;
      other.capacity_ = 0;
    }
    return *this;
  }
  PairArray(const PairArray&) = delete;
  PairArray& operator=(const PairArray&) = delete;
  // The head is the owner's: free what it points to first.
  ~PairArray() { free_all(); }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  size_t capacity() const noexcept { return capacity_; }
  // A bit the owner keeps here rather than in a byte of its own, which
  // would cost it a word of padding (a Mapping's flow style: its box is
  // then 24 bytes, not 32). False in a new array.
  bool owner_bit() const noexcept { return owner_bit_ != 0; }
  void set_owner_bit(bool bit) noexcept { owner_bit_ = bit ? 1 : 0; }
  bool empty() const noexcept { return size_ == 0; }
  T& operator[](size_t i) noexcept { return data_[i]; }
  const T& operator[](size_t i) const noexcept { return data_[i]; }
  T& back() noexcept { return data_[size_ - 1]; }

  // The head word: null unless set, and always null while the capacity is
  // below HeadFrom (there is no word then).
  Head* head() const noexcept { return has_head(capacity_) ? head_word() : nullptr; }
  // Only while capacity() >= HeadFrom.
  void set_head(Head* head) noexcept { head_word() = head; }

  // Room for at least `count` elements.
  void reserve(size_t count) {
    if (count > capacity_) reallocate(count);
  }
  // Gives back the room past the last element (in place where the C
  // allocator can); keeps the head, and so keeps its word while it is set.
  void shrink_to_fit() {
    if (size_ == capacity_) return;
    if (size_ == 0 && head() == nullptr) {
      free_all();
      return;
    }
    const size_t wanted = head() != nullptr && size_ < HeadFrom ? HeadFrom : size_;
    if (wanted < capacity_) reallocate(wanted);
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) reallocate(grown_capacity());
    T* made = ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
    ++size_;
    return *made;
  }
  // Puts a new element at `position` (at most size()); those after it move
  // up by their bytes.
  template <class... Args>
  T& emplace_at(size_t position, Args&&... args) {
    // Made before anything moves: the arguments may live in the array.
    T made(std::forward<Args>(args)...);
    if (size_ == capacity_) reallocate(grown_capacity());
    std::memmove(static_cast<void*>(data_ + position + 1), static_cast<const void*>(data_ + position),
                 (size_ - position) * sizeof(T));
    T* slot = ::new (static_cast<void*>(data_ + position)) T(std::move(made));
    ++size_;
    return *slot;
  }
  // Destroys the elements from `count` on.
  void truncate(size_t count) noexcept {
    std::destroy(data_ + count, data_ + size_);
    size_ = static_cast<uint32_t>(count);
  }
  void pop_back() noexcept { truncate(size_ - 1); }
  // Destroys every element; keeps the room (and the head).
  void clear() noexcept { truncate(0); }

 private:
  static constexpr bool has_head(size_t capacity) noexcept { return capacity >= HeadFrom; }
  static constexpr size_t head_bytes(size_t capacity) noexcept {
    return has_head(capacity) ? sizeof(Head*) : 0;
  }
  // Whether an array of this capacity is cut from the tree slab.
  static constexpr bool in_slab(size_t capacity) noexcept {
    return head_bytes(capacity) + capacity * sizeof(T) <= tree_slab::kMaxSize;
  }
  Head*& head_word() const noexcept {
    return *std::launder(reinterpret_cast<Head**>(reinterpret_cast<char*>(data_) - sizeof(Head*)));
  }
  void* allocation() const noexcept {
    return reinterpret_cast<char*>(data_) - head_bytes(capacity_);
  }

  size_t grown_capacity() const {
    if (capacity_ >= kMaxSize) throw std::length_error("mapping too large");
    const size_t grown = capacity_ < 4 ? 4 : capacity_ + capacity_ / 2;
    return grown < kMaxSize ? grown : kMaxSize;
  }

  // Moves the elements into an array of `capacity` (at least size_).
  void reallocate(size_t capacity) {
    static_assert(alignof(T) <= 8 && sizeof(Head*) == 8);
    if (capacity > kMaxSize) throw std::length_error("mapping too large");
    Head* const kept = head();
    const size_t bytes = head_bytes(capacity) + capacity * sizeof(T);
    char* memory;
    if (in_slab(capacity)) {
      memory = static_cast<char*>(tree_slab::allocate(bytes == 0 ? 1 : bytes));
      if (data_ != nullptr) move_out(memory + head_bytes(capacity));
    } else if (data_ != nullptr && !in_slab(capacity_) &&
               head_bytes(capacity) == head_bytes(capacity_)) {
      // The C allocator moves (or keeps) the bytes, head included.
      memory = static_cast<char*>(std::realloc(allocation(), bytes));
      if (memory == nullptr) throw std::bad_alloc();
    } else {
      memory = static_cast<char*>(std::malloc(bytes));
      if (memory == nullptr) throw std::bad_alloc();
      if (data_ != nullptr) move_out(memory + head_bytes(capacity));
    }
    data_ = reinterpret_cast<T*>(memory + head_bytes(capacity));
    capacity_ = static_cast<uint32_t>(capacity);
    if (has_head(capacity)) head_word() = kept;
  }
  // Copies the elements' bytes to `to` and frees the old allocation.
  void move_out(char* to) noexcept {
    std::memcpy(static_cast<void*>(to), static_cast<const void*>(data_), size_ * sizeof(T));
    free_allocation();
  }
  void free_allocation() noexcept {
    if (in_slab(capacity_)) {
      const size_t bytes = head_bytes(capacity_) + capacity_ * sizeof(T);
      tree_slab::deallocate(allocation(), bytes == 0 ? 1 : bytes);
    } else {
      std::free(allocation());
    }
  }
  void free_all() noexcept {
    if (data_ == nullptr) return;
    std::destroy(data_, data_ + size_);
    free_allocation();
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ : 31 = 0;
  uint32_t owner_bit_ : 1 = 0;
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_PAIR_ARRAY_H_
