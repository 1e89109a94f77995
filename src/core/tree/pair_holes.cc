#include "core/tree/pair_holes.h"

#include <algorithm>
#include <bit>

namespace vesk {

namespace {

// The place within `word` of its live place (a bit that is 0) with `rank`
// live places before it there; `word` has more than `rank` of them.
size_t select_zero(uint64_t word, size_t rank) {
  uint64_t live = ~word;
  for (; rank > 0; --rank) live &= live - 1;
  return static_cast<size_t>(std::countr_zero(live));
}

}  // namespace

PairHoles::PairHoles(size_t places) { grow(places); }

void PairHoles::grow(size_t places) {
  places_ = std::max(places_, places);
  const size_t blocks = (places_ + kBlock - 1) / kBlock;
  if (blocks <= blocks_) return;
  const size_t wanted = std::bit_ceil(blocks);
  bits_.resize(wanted * kWordsPerBlock, 0);
  tree_.resize(wanted + 1, 0);
  // The nodes above the old size cover only new (live) blocks, except those
  // whose range starts at block 0: the powers of two, which count every
  // hole.
  for (size_t node = blocks_ == 0 ? wanted : blocks_ * 2; node <= wanted; node *= 2) {
    tree_[node] = static_cast<uint32_t>(count_);
  }
  blocks_ = wanted;
}

void PairHoles::count_in_tree(size_t place, int delta) {
  for (size_t node = place / kBlock + 1; node <= blocks_; node += node & (~node + 1)) {
    tree_[node] += static_cast<uint32_t>(delta);
  }
}

void PairHoles::mark(size_t place) {
  bits_[place / 64] |= uint64_t{1} << (place % 64);
  ++count_;
  count_in_tree(place, +1);
}

void PairHoles::unmark(size_t place) {
  bits_[place / 64] &= ~(uint64_t{1} << (place % 64));
  --count_;
  count_in_tree(place, -1);
}

size_t PairHoles::holes_before_block(size_t block) const noexcept {
  size_t holes = 0;
  for (size_t node = block; node > 0; node &= node - 1) holes += tree_[node];
  return holes;
}

size_t PairHoles::holes_before(size_t place) const noexcept {
  const size_t word = place / 64;
  size_t holes = holes_before_block(place / kBlock);
  for (size_t w = word / kWordsPerBlock * kWordsPerBlock; w < word; ++w) {
    holes += static_cast<size_t>(std::popcount(bits_[w]));
  }
  if (place % 64 != 0) {
    holes += static_cast<size_t>(std::popcount(bits_[word] & (~uint64_t{0} >> (64 - place % 64))));
  }
  return holes;
}

size_t PairHoles::select_live(size_t rank) const noexcept {
  // Descends the tree to the block holding the live place: `block` grows to
  // the largest block count with at most `rank` live places before it.
  size_t block = 0;
  size_t left = rank;
  for (size_t step = blocks_; step > 0; step /= 2) {
    const size_t node = block + step;
    if (node > blocks_) continue;
    const size_t live = step * kBlock - tree_[node];
    if (live <= left) {
      block = node;
      left -= live;
    }
  }
  if (block >= blocks_) return places_;
  // Places past places_ have their bit clear, so count as live: the answer
  // is then past the end.
  for (size_t w = block * kWordsPerBlock;; ++w) {
    const auto live = static_cast<size_t>(64 - std::popcount(bits_[w]));
    if (left < live) return std::min(w * 64 + select_zero(bits_[w], left), places_);
    left -= live;
  }
}

size_t PairHoles::next_live(size_t place) const noexcept {
  if (place >= places_) return places_;
  // Most holes stand alone: the word of `place` usually answers.
  const uint64_t live = ~bits_[place / 64] & (~uint64_t{0} << (place % 64));
  if (live != 0) return std::min(place / 64 * 64 + std::countr_zero(live), places_);
  return select_live(place - holes_before(place));
}

size_t PairHoles::prev_live(size_t place) const noexcept {
  const size_t last = place - 1;
  const uint64_t live = ~bits_[last / 64] & (~uint64_t{0} >> (63 - last % 64));
  if (live != 0) return last / 64 * 64 + 63 - static_cast<size_t>(std::countl_zero(live));
  return select_live(place - holes_before(place) - 1);
}

std::vector<uint32_t> PairHoles::closed_up_places() const {
  std::vector<uint32_t> closed(places_);
  uint32_t kept = 0;
  for (size_t place = 0; place < places_; ++place) {
    closed[place] = kept;
    if (!is_hole(place)) ++kept;
  }
  return closed;
}

}  // namespace vesk
