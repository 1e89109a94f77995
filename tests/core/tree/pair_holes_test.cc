// The set of holes of a large mapping: ranks and selections agree with a
// plain list of flags while places are marked, unmarked and added.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "core/tree/pair_holes.h"

namespace vesk {
namespace {

// Every answer of `holes` against the flags, place by place.
void expect_agrees(const PairHoles& holes, const std::vector<bool>& flags) {
  ASSERT_EQ(holes.size(), flags.size());
  std::vector<size_t> live;
  size_t before = 0;
  for (size_t place = 0; place < flags.size(); ++place) {
    ASSERT_EQ(holes.is_hole(place), flags[place]) << place;
    ASSERT_EQ(holes.holes_before(place), before) << place;
    if (flags[place]) {
      ++before;
    } else {
      live.push_back(place);
    }
  }
  ASSERT_EQ(holes.count(), before);
  for (size_t rank = 0; rank < live.size(); ++rank) {
    ASSERT_EQ(holes.select_live(rank), live[rank]) << rank;
  }
  EXPECT_EQ(holes.select_live(live.size()), flags.size());
  EXPECT_EQ(holes.select_live(live.size() + 5), flags.size());
  // next_live and prev_live from every place, across runs of holes longer
  // than a word.
  size_t next = flags.size();
  for (size_t place = flags.size(); place-- > 0;) {
    if (!flags[place]) next = place;
    ASSERT_EQ(holes.next_live(place), next) << place;
  }
  size_t last = flags.size();
  for (size_t place = 0; place < flags.size(); ++place) {
    if (last != flags.size()) {
      ASSERT_EQ(holes.prev_live(place), last) << place;
    }
    if (!flags[place]) last = place;
  }
  const std::vector<uint32_t> closed = holes.closed_up_places();
  for (size_t rank = 0; rank < live.size(); ++rank) ASSERT_EQ(closed[live[rank]], rank);
}

TEST(PairHoles, RanksAndSelectionsMatchAListOfFlags) {
  std::mt19937 random(77);
  for (const size_t start : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{300}}) {
    PairHoles holes(start);
    std::vector<bool> flags(start, false);
    for (int step = 0; step < 400; ++step) {
      const unsigned what = random() % 8;
      if (what < 4) {
        // Runs of neighbours as well as scattered places.
        const size_t place = random() % flags.size();
        for (size_t p = place; p < flags.size() && p < place + 1 + what * 40; ++p) {
          if (!flags[p]) {
            holes.mark(p);
            flags[p] = true;
          }
        }
      } else if (what < 6) {
        const size_t place = random() % flags.size();
        if (flags[place]) {
          holes.unmark(place);
          flags[place] = false;
        }
      } else {
        // Growth past the tree's capacity keeps the counts of the old places.
        const size_t more = what == 6 ? 1 : random() % 200;
        holes.grow(flags.size() + more);
        flags.resize(flags.size() + more, false);
      }
      ASSERT_NO_FATAL_FAILURE(expect_agrees(holes, flags)) << start << " step " << step;
    }
  }
}

}  // namespace
}  // namespace vesk
