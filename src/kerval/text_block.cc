/*
 * Builds and frees TextBlocks: the header and its payload, bytes or a moved-in std::string, share
 * one raw allocation, and destroy ends the string and header before freeing it.
 */
#include "kerval/text_block.h"

#include <new>
#include <utility>

#include "kerval/token.h"

namespace kerval {

TextBlock* TextBlock::with_bytes(size_t capacity) {
  void* memory = ::operator new(sizeof(TextBlock) + capacity);
  return new (memory) TextBlock(capacity, false);
}

TextBlock* TextBlock::with_string(std::string text) {
  void* memory = ::operator new(sizeof(TextBlock) + sizeof(std::string));
  TextBlock* block = new (memory) TextBlock(0, true);
  new (block->bytes()) std::string(std::move(text));
  return block;
}

void TextBlock::destroy() {
  if (holds_string_) string().~basic_string();
  this->~TextBlock();
  ::operator delete(this);
}

ScanText ScanText::copied(std::string_view s) {
  TextBlock* block = TextBlock::with_bytes(s.size());
  // An empty text still gets a zero-byte block, so the returned text owns a block either way.
  if (!s.empty()) s.copy(block->bytes(), s.size());
  ScanText t;
  t.owner_ = block;  // the block's one reference
  t.view_ = std::string_view(block->bytes(), s.size());
  return t;
}

}  // namespace kerval
