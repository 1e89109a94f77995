// The places among a large mapping's pairs whose pair was removed.
//
// Removing a pair from the middle of a mapping of a million pairs by moving
// the ones after it down (80 MB of bytes) and renumbering every position
// in its key index costs milliseconds; an editor deleting one key of a
// large file pays that per key. So a large mapping leaves a hole where a
// pair was removed, and this set of holes turns the positions in the
// vector (physical) into positions in the mapping's order (logical) and
// back, in O(log n) each: a bit per place says whether it is a hole, and a
// Fenwick tree over blocks of kBlock places counts the holes before any
// block. A rank reads the tree (a few kilobytes for a million places, so it
// stays in cache) and the bits of one block (one cache line), not a path
// through a tree over every place, which in a large mapping would miss the
// cache at nearly every level.
//
// Places are numbered from 0; a set covers `size()` places, each live until
// marked. Places past the covered ones count as live, so a set grows with
// its vector without touching the places it has.
#ifndef VESK_CORE_TREE_PAIR_HOLES_H_
#define VESK_CORE_TREE_PAIR_HOLES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk {

class PairHoles {
 public:
  // Covers `places` places, all live.
  explicit PairHoles(size_t places);

  // How many places are holes.
  size_t count() const noexcept { return count_; }
  size_t size() const noexcept { return places_; }

  bool is_hole(size_t place) const noexcept {
    return place < places_ && ((bits_[place / 64] >> (place % 64)) & 1) != 0;
  }

  // Covers `places` places (at least size()); the new ones are live.
  // Amortised constant time per place added.
  void grow(size_t places);
  // Makes the live place a hole, or the hole live again.
  void mark(size_t place);
  void unmark(size_t place);

  // The number of holes among the places before `place` (at most size()).
  size_t holes_before(size_t place) const noexcept;
  // The place of the live place with `rank` live places before it: size()
  // when there are not that many.
  size_t select_live(size_t rank) const noexcept;
  // The first live place at or after `place`, or size().
  size_t next_live(size_t place) const noexcept;
  // The last live place before `place`; `place` must have one.
  size_t prev_live(size_t place) const noexcept;

  // For each place, the place it takes once the holes are closed up (holes
  // map to the live place after them). One pass over the bits.
  std::vector<uint32_t> closed_up_places() const;

 private:
  static constexpr size_t kBlock = 512;
  static constexpr size_t kWordsPerBlock = kBlock / 64;

  // Adds `delta` to the count of the block of `place`.
  void count_in_tree(size_t place, int delta);
  // The holes among the places of blocks [0, block).
  size_t holes_before_block(size_t block) const noexcept;

  size_t places_ = 0;
  size_t count_ = 0;
  // A power of two: the blocks the tree covers.
  size_t blocks_ = 0;
  std::vector<uint64_t> bits_;
  // tree_[i] (1-based) counts the holes in blocks [i - lowbit(i), i).
  std::vector<uint32_t> tree_;
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_PAIR_HOLES_H_
