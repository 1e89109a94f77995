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
#include <string_view>

#include "kerval/text_block.h"
#include "kerval/token.h"

namespace kerval {

class TextArena {
 public:
  static constexpr size_t kBlockBytes = 16384 - sizeof(TextBlock);
  // Longer texts get a block of their own.
  static constexpr size_t kMostArenaText = 256;

  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  TextArena(TextArena&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  TextArena& operator=(TextArena&&) = delete;
  ~TextArena() {
    if (block_ != nullptr) block_->release();
  }

  // An owned copy of `s`.
  ScanText copy(std::string_view s) {
    if (s.size() > kMostArenaText) return ScanText::copied(s);
    if (block_ == nullptr || block_->capacity() - block_->used < s.size()) renew();
    char* at = block_->bytes() + block_->used;
    block_->used += s.size();
    if (!s.empty()) s.copy(at, s.size());
    return ScanText::in_block(block_, std::string_view(at, s.size()));
  }

 private:
  // Moves on to a fresh block; the texts cut from the old one keep it.
  void renew() {
    TextBlock* fresh = TextBlock::with_bytes(kBlockBytes);
    if (block_ != nullptr) block_->release();
    block_ = fresh;
  }

  TextBlock* block_ = nullptr;  // the arena's own reference
};

}  // namespace kerval

#endif  // VESK_KERVAL_TEXT_ARENA_H_
