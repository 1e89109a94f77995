#include "core/tree/pair_holes.h"

#include <algorithm>
#include <bit>

namespace vesk {

namespace {

constexpr size_t kLeastCapacity = 64;

}  // namespace

PairHoles::PairHoles(size_t places) { grow(places); }

void PairHoles::grow(size_t places) {
  places_ = std::max(places_, places);
  if (places_ <= capacity_) return;
  const size_t wanted = std::bit_ceil(std::max(places_, kLeastCapacity));
  bits_.resize(wanted / 64, 0);
  tree_.resize(wanted + 1, 0);
  // The nodes above the old capacity cover only new (live) places, except
  // those whose range starts at place 0: the powers of two, which count
  // every hole.
  for (size_t node = capacity_ == 0 ? wanted : capacity_ * 2; node <= wanted; node *= 2) {
    tree_[node] = static_cast<uint32_t>(count_);
  }
  capacity_ = wanted;
}

void PairHoles::mark(size_t place) {
  bits_[place / 64] |= uint64_t{1} << (place % 64);
  ++count_;
  for (size_t node = place + 1; node <= capacity_; node += node & (~node + 1)) ++tree_[node];
}

void PairHoles::unmark(size_t place) {
  bits_[place / 64] &= ~(uint64_t{1} << (place % 64));
  --count_;
  for (size_t node = place + 1; node <= capacity_; node += node & (~node + 1)) --tree_[node];
}

size_t PairHoles::holes_before(size_t place) const noexcept {
  size_t holes = 0;
  for (size_t node = place; node > 0; node &= node - 1) holes += tree_[node];
  return holes;
}

size_t PairHoles::select_live(size_t rank) const noexcept {
  // Descends the tree: `place` grows to the largest place with at most
  // `rank` live places before it, which is then live itself.
  size_t place = 0;
  size_t left = rank;
  for (size_t step = capacity_; step > 0; step /= 2) {
    const size_t node = place + step;
    if (node > capacity_) continue;
    const size_t live = step - tree_[node];
    if (live <= left) {
      place = node;
      left -= live;
    }
  }
  return std::min(place, places_);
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
  if (live != 0) return last / 64 * 64 + 63 - std::countl_zero(live);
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
