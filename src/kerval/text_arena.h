// Short token texts copied out of a streaming input's window, cut from
// shared blocks: a copy costs a bump and a reference count instead of an
// allocation and a free of its own.
//
// A block lives while any text cut from it does. Texts are short and the
// events that carry them are consumed soon, so a block is freed about when
// the arena moves on from it; a caller that keeps some texts keeps their
// blocks (at most kBlockBytes each), never more than the texts it keeps
// times kBlockBytes / kMostArenaText.
#ifndef VESK_KERVAL_TEXT_ARENA_H_
#define VESK_KERVAL_TEXT_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "kerval/text_block.h"
#include "kerval/token.h"

namespace kerval {

class TextArena {
 public:
  static constexpr size_t kBlockBytes = 16384 - sizeof(TextBlock);
  // Longer texts get a block of their own.
  static constexpr size_t kMostArenaText = 256;
  // The references to its block the arena takes at once, to hand out one
  // per text: the shared count is atomic (texts may be dropped on another
  // thread), and one atomic step per text cost more than the text's copy.
  static constexpr uint64_t kReferenceBatch = 1024;

  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  TextArena(TextArena&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)),
        spare_refs_(std::exchange(other.spare_refs_, 0)) {}
  TextArena& operator=(TextArena&&) = delete;
  ~TextArena() {
    if (block_ != nullptr) block_->release(spare_refs_ + 1);
  }

  // An owned copy of `s`. Always inline: a stream copies most of its
  // texts, and the copy is a few instructions.
  [[gnu::always_inline]] ScanText copy(std::string_view s) {
    if (s.size() > kMostArenaText) return ScanText::copied(s);
    if (block_ == nullptr || block_->capacity() - block_->used < s.size()) renew();
    if (spare_refs_ == 0) {
      block_->retain(kReferenceBatch);
      spare_refs_ = kReferenceBatch;
    }
    --spare_refs_;
    char* at = block_->bytes() + block_->used;
    block_->used += s.size();
    copy_short(at, s);
    return ScanText::adopting(block_, std::string_view(at, s.size()));
  }

 private:
  // Moves on to a fresh block; the texts cut from the old one keep it.
  void renew() {
    TextBlock* fresh = TextBlock::with_bytes(kBlockBytes);
    if (block_ != nullptr) block_->release(spare_refs_ + 1);
    block_ = fresh;
    spare_refs_ = 0;
  }

  // Most texts are a few bytes long: copied by two overlapping loads and
  // stores each, inline, instead of a call.
  [[gnu::always_inline]] static void copy_short(char* to, std::string_view s) {
    const char* from = s.data();
    const size_t n = s.size();
    if (n > 16) {
      if (n > 32) {
        std::memcpy(to, from, n);
        return;
      }
      char head[16];
      char tail[16];
      std::memcpy(head, from, 16);
      std::memcpy(tail, from + n - 16, 16);
      std::memcpy(to, head, 16);
      std::memcpy(to + n - 16, tail, 16);
    } else if (n >= 8) {
      uint64_t head;
      uint64_t tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
      uint32_t head;
      uint32_t tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + n - 4, &tail, 4);
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
  }

  TextBlock* block_ = nullptr;  // the arena's own reference, and spare_refs_ more
  uint64_t spare_refs_ = 0;
};

}  // namespace kerval

#endif  // VESK_KERVAL_TEXT_ARENA_H_
