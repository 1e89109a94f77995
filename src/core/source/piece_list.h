// The pieces of a pending splice and the list that holds them in text order.
//
// A document's edits pile up as pieces over the text it was loaded from
// until `source()` joins them; an edit finds the pieces around its bytes by
// their offsets and puts new ones in their place. A flat vector would move
// every piece behind the place on each edit, so that the ten-thousandth
// pending edit cost several times the first. PieceList keeps the pieces in
// blocks of a bounded size instead: a lookup is a binary search over the
// blocks and then within one, and a change moves the pieces of one block
// and the block pointers behind it (a few hundred times fewer than the
// pieces). Blocks are shared between copies until one of them changes a
// block, so a snapshot of the pending splice (a `with doc:` block) costs
// the block pointers alone.
#ifndef VESK_CORE_SOURCE_PIECE_LIST_H_
#define VESK_CORE_SOURCE_PIECE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/tree/node.h"

namespace vesk {

// Bytes [start, end) of the splice text, unchanged.
struct KeptPiece {
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const KeptPiece&, const KeptPiece&) = default;
};

// A new text in place of the bytes [start, end) of the splice text; a pure
// insertion at `start` when start == end. `owner`: for a pure insertion, the
// range of the collection it went into, when known; for a replacement, the
// range of the sequence whose item's lines it holds when that item has no
// range of its own (see SpliceEdit::Replace). `own_line`: the text
// must start a line (it goes after a line break even at the end of a splice
// text that has no final one).
struct InsertedPiece {
  std::string text;
  uint64_t start = 0;
  uint64_t end = 0;
  std::optional<SourceRange> owner;
  bool own_line = false;
  // For a replacement: the range of the node whose text it rewrote.
  std::optional<SourceRange> rewritten;
  // For a pure insertion that ends a line in front of bytes that went on
  // it (a new item before one on its parent's dash line, "- - a"): the
  // column those bytes stand at on the line it opens. The spaces are
  // written when the text is joined, before whatever stands there then, so
  // that a later edit of those bytes finds its line's start at this
  // insertion and not in its text.
  uint64_t indent_after = 0;
  friend bool operator==(const InsertedPiece&, const InsertedPiece&) = default;
};

using SplicePiece = std::variant<KeptPiece, InsertedPiece>;

// The offset in the splice text where the piece's bytes (or, for a pure
// insertion, its text) stand.
inline uint64_t piece_start(const SplicePiece& piece) {
  return std::visit([](const auto& p) { return p.start; }, piece);
}

// Pieces in text order: their starts never decrease. Iterators are
// bidirectional and read only; a change (replace, insert, erase,
// mutable_piece) invalidates every iterator.
class PieceList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = SplicePiece;
    using difference_type = std::ptrdiff_t;
    using pointer = const SplicePiece*;
    using reference = const SplicePiece&;

    const_iterator() = default;
    reference operator*() const { return (*list_->blocks_[block_])[index_]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++index_ == list_->blocks_[block_]->size()) {
        ++block_;
        index_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    const_iterator& operator--() {
      if (index_ == 0) index_ = list_->blocks_[--block_]->size();
      --index_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator before = *this;
      --*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.block_ == b.block_ && a.index_ == b.index_;
    }

   private:
    friend class PieceList;
    const_iterator(const PieceList* list, size_t block, size_t index)
        : list_(list), block_(block), index_(index) {}
    const PieceList* list_ = nullptr;
    size_t block_ = 0;  // blocks_.size() at the end
    size_t index_ = 0;  // always inside its block, 0 at the end
  };

  // How many pieces a block holds after a split; tests pass small sizes to
  // reach the block boundaries with few pieces.
  static constexpr size_t kBlockPieces = 128;

  PieceList() = default;
  explicit PieceList(size_t block_pieces) : block_pieces_(block_pieces < 2 ? 2 : block_pieces) {}

  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, blocks_.size(), 0}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The `i`-th piece (a walk over the blocks: for tests and short lists).
  const SplicePiece& operator[](size_t i) const;

  // The first piece that starts at or after `p`, or end().
  const_iterator first_starting_at(uint64_t p) const;
  // `it` moved on by `n` pieces (at most to end()), a block at a time.
  const_iterator advanced(const_iterator it, size_t n) const;
  // How many changes the list has taken (replace, insert, erase and
  // mutable_piece count one each): a place remembered after a change
  // holds while this stays the same. Copies keep the count.
  uint64_t changes() const { return changes_; }

  // The piece at `at` (not end()), to change in place; its start must keep
  // the order.
  SplicePiece& mutable_piece(const_iterator at);

  // Puts `fresh` (in text order, fitting between the pieces before `from`
  // and from `to` on) in place of the pieces [from, to).
  void replace(const_iterator from, const_iterator to, std::vector<SplicePiece> fresh);
  void insert(const_iterator at, SplicePiece piece);
  void erase(const_iterator at);
  void push_back(SplicePiece piece) { insert(end(), std::move(piece)); }

  friend bool operator==(const PieceList& a, const PieceList& b);

 private:
  using Block = std::vector<SplicePiece>;

  // The block, copied first when another list shares it.
  Block& own(size_t block);
  // Splits block `block` when it grew past twice the block size, merges it
  // with a neighbour when both are small, and drops it when empty.
  void tidy(size_t block);

  std::vector<std::shared_ptr<Block>> blocks_;  // none empty
  size_t size_ = 0;
  size_t block_pieces_ = kBlockPieces;
  uint64_t changes_ = 0;
};

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_PIECE_LIST_H_
