#include "core/source/piece_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace vesk {
namespace {

std::vector<SplicePiece> as_vector(const PieceList& list) {
  return std::vector<SplicePiece>(list.begin(), list.end());
}

PieceList::const_iterator at_index(const PieceList& list, size_t i) {
  auto it = list.begin();
  while (i-- > 0) ++it;
  return it;
}

// Random changes of ordered pieces in small blocks against a plain vector:
// the same pieces in the same order after each, the same answer to "first
// piece starting at or after p", a walk backwards that sees them all, and a
// copy taken before the change that still holds what it held (the two
// share blocks until one changes), and a move on by several pieces that
// lands where as many single steps do.
TEST(PieceList, ChangesAcrossBlocksMatchAVector) {
  std::mt19937_64 rng(5150);
  for (const size_t block : {size_t{2}, size_t{3}, size_t{8}, PieceList::kBlockPieces}) {
    PieceList list(block);
    std::vector<SplicePiece> model;
    for (int step = 0; step < 3000; ++step) {
      const PieceList copy = list;
      const std::vector<SplicePiece> before = model;
      const size_t from = model.empty() ? 0 : rng() % (model.size() + 1);
      const size_t to = std::min(model.size(), from + rng() % (step % 7 == 0 ? 40 : 3));
      // New pieces at the offsets between their neighbours, so that the
      // order of the starts holds.
      const uint64_t low = from > 0 ? piece_start(model[from - 1]) : 0;
      const uint64_t high = to < model.size() ? piece_start(model[to]) : low + 50;
      std::vector<SplicePiece> fresh;
      const size_t count = rng() % (step % 11 == 0 ? 30 : 4);
      for (size_t k = 0; k < count; ++k) {
        const uint64_t start = low + (high - low) * (k + 1) / (count + 1);
        if (k % 2 == 0) {
          fresh.push_back(KeptPiece{start, start + 1});
        } else {
          fresh.push_back(InsertedPiece{"t", start, start, std::nullopt, false, std::nullopt});
        }
      }
      list.replace(at_index(list, from), at_index(list, to), fresh);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(from),
                  model.begin() + static_cast<std::ptrdiff_t>(to));
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(from), fresh.begin(), fresh.end());
      // Shrink back now and then, so that emptied and merged blocks occur.
      if (model.size() > 400) {
        for (int k = 0; k < 300; ++k) {
          const size_t i = rng() % model.size();
          list.erase(at_index(list, i));
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      ASSERT_EQ(list.size(), model.size());
      ASSERT_EQ(as_vector(list), model) << "block " << block << " step " << step;
      ASSERT_EQ(as_vector(copy), before) << "block " << block << " step " << step;
      std::vector<SplicePiece> backwards;
      for (auto it = list.end(); it != list.begin();) backwards.push_back(*--it);
      std::reverse(backwards.begin(), backwards.end());
      ASSERT_EQ(backwards, model);
      const uint64_t p = rng() % (high + 10);
      const auto expected = std::partition_point(
          model.begin(), model.end(), [&](const SplicePiece& piece) { return piece_start(piece) < p; });
      size_t found = 0;
      for (auto it = list.begin(); it != list.first_starting_at(p); ++it) ++found;
      ASSERT_EQ(found, static_cast<size_t>(expected - model.begin()));
      // Moving on by n pieces a block at a time lands where n steps do.
      const size_t i = rng() % (model.size() + 1);
      const size_t n = rng() % (step % 5 == 0 ? 3 * block + 2 : 4);
      ASSERT_TRUE(list.advanced(at_index(list, i), n) ==
                  at_index(list, std::min(model.size(), i + n)));
    }
  }
}

}  // namespace
}  // namespace vesk
