// Storage of the token texts the scanner owns (texts it had to build or copy
// out of a streaming input's window).
//
// A TextBlock is one allocation holding either bytes that several texts are
// cut from, or one std::string moved in whole. Each ScanText that views it
// holds a reference; the last one to go frees it. The count is atomic:
// events may be dropped on another thread than the one that scanned them.
//
// Blocks of bytes are cut into texts by a TextArena (text_arena.h).
#ifndef VESK_KERVAL_TEXT_BLOCK_H_
#define VESK_KERVAL_TEXT_BLOCK_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kerval {

class TextBlock {
 public:
  // A block with room for `capacity` bytes, and one reference (the caller's).
  static TextBlock* with_bytes(size_t capacity);
  // A block holding `text`'s characters where they are, and one reference.
  static TextBlock* with_string(std::string text);

  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }
  // `n` references at once, for an owner that hands them out one by one
  // without touching the shared count (see TextArena).
  void retain(uint64_t n) { refs_.fetch_add(n, std::memory_order_relaxed); }
  void release(uint64_t n) {
    if (refs_.fetch_sub(n, std::memory_order_acq_rel) == n) destroy();
  }

  // The references held now. Exact only to a holder that knows no other
  // thread can take one (only holders can, and it counts them all).
  uint64_t references() const { return refs_.load(std::memory_order_acquire); }

  // A block of bytes: its room, and how much of it texts took.
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
  size_t capacity() const { return capacity_; }
  size_t used = 0;
  // A block made with_string: the text.
  std::string& string() { return *reinterpret_cast<std::string*>(this + 1); }

 private:
  TextBlock(size_t capacity, bool holds_string)
      : capacity_(capacity), holds_string_(holds_string) {}
  ~TextBlock() = default;
  void destroy();

  std::atomic<uint64_t> refs_{1};
  size_t capacity_;
  bool holds_string_;
};

static_assert(sizeof(TextBlock) % alignof(std::string) == 0,
              "a block's string sits right after its header");

}  // namespace kerval

#endif  // VESK_KERVAL_TEXT_BLOCK_H_
