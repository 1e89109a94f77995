#include "core/source/piece_list.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vesk {

const SplicePiece& PieceList::operator[](size_t i) const {
  for (const std::shared_ptr<Block>& block : blocks_) {
    if (i < block->size()) return (*block)[i];
    i -= block->size();
  }
  return (*blocks_.back())[blocks_.back()->size()];  // out of range, as a vector's would be
}

PieceList::const_iterator PieceList::first_starting_at(uint64_t p) const {
  // A block holds a piece that starts at or after `p` exactly when its
  // last one does.
  const auto block = std::partition_point(
      blocks_.begin(), blocks_.end(),
      [&](const std::shared_ptr<Block>& b) { return piece_start(b->back()) < p; });
  if (block == blocks_.end()) return end();
  const auto at = std::partition_point((*block)->begin(), (*block)->end(), [&](const SplicePiece& piece) {
    return piece_start(piece) < p;
  });
  return {this, static_cast<size_t>(block - blocks_.begin()),
          static_cast<size_t>(at - (*block)->begin())};
}

PieceList::const_iterator PieceList::advanced(const_iterator it, size_t n) const {
  size_t block = it.block_;
  size_t index = it.index_ + n;
  while (block < blocks_.size() && index >= blocks_[block]->size()) {
    index -= blocks_[block]->size();
    ++block;
  }
  if (block >= blocks_.size()) return end();
  return {this, block, index};
}

SplicePiece& PieceList::mutable_piece(const_iterator at) {
  ++changes_;
  return own(at.block_)[at.index_];
}

PieceList::Block& PieceList::own(size_t block) {
  std::shared_ptr<Block>& b = blocks_[block];
  if (b.use_count() > 1) b = std::make_shared<Block>(*b);
  return *b;
}

void PieceList::replace(const_iterator from, const_iterator to, std::vector<SplicePiece> fresh) {
  ++changes_;
  size_t b0 = from.block_, i0 = from.index_, b1 = to.block_, i1 = to.index_;
  if (blocks_.empty()) {
    if (fresh.empty()) return;
    size_ = fresh.size();
    blocks_.push_back(std::make_shared<Block>(std::move(fresh)));
    tidy(0);
    return;
  }
  // The end stands for the place after the last block's last piece.
  if (b0 == blocks_.size()) {
    b0 = blocks_.size() - 1;
    i0 = blocks_[b0]->size();
  }
  if (b1 == blocks_.size()) {
    b1 = blocks_.size() - 1;
    i1 = blocks_[b1]->size();
  }
  size_t removed = 0;
  if (b0 == b1) {
    removed = i1 - i0;
  } else {
    removed = blocks_[b0]->size() - i0 + i1;
    for (size_t b = b0 + 1; b < b1; ++b) removed += blocks_[b]->size();
  }
  size_ = size_ - removed + fresh.size();
  Block& first = own(b0);
  if (b0 != b1) {
    first.erase(first.begin() + static_cast<std::ptrdiff_t>(i0), first.end());
    Block& last = own(b1);
    last.erase(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(i1));
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b0 + 1),
                  blocks_.begin() + static_cast<std::ptrdiff_t>(b1));
    i1 = i0;
  }
  // Overwrite what both hold in common, then move the rest of the block
  // once.
  const size_t common = std::min(i1 - i0, fresh.size());
  std::move(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(common),
            first.begin() + static_cast<std::ptrdiff_t>(i0));
  const auto tail = first.begin() + static_cast<std::ptrdiff_t>(i0 + common);
  if (i1 - i0 > common) {
    first.erase(tail, tail + static_cast<std::ptrdiff_t>(i1 - i0 - common));
  } else {
    first.insert(tail, std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(common)),
                 std::make_move_iterator(fresh.end()));
  }
  // The block after b0 may have been emptied by the cut; tidy it first so
  // that b0 keeps its place.
  if (b0 != b1 && b0 + 1 < blocks_.size()) tidy(b0 + 1);
  tidy(b0);
}

void PieceList::insert(const_iterator at, SplicePiece piece) {
  std::vector<SplicePiece> one;
  one.push_back(std::move(piece));
  replace(at, at, std::move(one));
}

void PieceList::erase(const_iterator at) {
  const_iterator next = at;
  ++next;
  replace(at, next, {});
}

void PieceList::tidy(size_t block) {
  const size_t size = blocks_[block]->size();
  if (size == 0) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block));
    return;
  }
  if (size > 2 * block_pieces_) {
    // Cut into blocks of the block size (the last takes the remainder).
    Block& whole = own(block);
    std::vector<std::shared_ptr<Block>> parts;
    for (size_t at = block_pieces_; at < size; at += block_pieces_) {
      const size_t stop = size - at < 2 * block_pieces_ ? size : at + block_pieces_;
      parts.push_back(std::make_shared<Block>(
          std::make_move_iterator(whole.begin() + static_cast<std::ptrdiff_t>(at)),
          std::make_move_iterator(whole.begin() + static_cast<std::ptrdiff_t>(stop))));
      if (stop == size) break;
    }
    whole.resize(block_pieces_);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block + 1),
                   std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
    return;
  }
  // Many small blocks would make every change move many block pointers:
  // a small one joins a neighbour when the two fit in one block.
  if (size >= block_pieces_ / 4) return;
  for (const size_t other : {block + 1, block - 1}) {
    if (other >= blocks_.size() || blocks_[other]->size() + size > block_pieces_) continue;
    const size_t lo = std::min(block, other), hi = std::max(block, other);
    Block& into = own(lo);
    const Block& from = *blocks_[hi];
    into.insert(into.end(), from.begin(), from.end());
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(hi));
    return;
  }
}

bool operator==(const PieceList& a, const PieceList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace vesk
