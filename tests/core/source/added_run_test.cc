#include "core/source/added_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

const SourceRange kOwner{10, 40};
const SourceRange kOther{12, 30};

SplicePiece added(const std::string& text, const SourceRange& owner, uint64_t at = 40) {
  return InsertedPiece{text, at, at, owner, true, std::nullopt};
}

// The pieces at one offset: the owner's insertions are a run only when they
// stand one after another and are as many as the edit counted; the run's
// k-th piece is then found by its place, and not once the list changed.
TEST(AddedRun, LocatedOnlyWhereTheOwnersInsertionsStandTogether) {
  struct Case {
    std::vector<SplicePiece> at_offset;
    size_t length;
    std::optional<size_t> first_piece;
  };
  const std::vector<Case> cases = {
      {{added("a", kOwner), added("b", kOwner), added("c", kOwner)}, 3, 0},
      // A nested collection's insertion before them, an enclosing one's after.
      {{added("n", kOther), added("a", kOwner), added("b", kOwner), added("r", {0, 50})}, 2, 1},
      // Another collection's text between two of them.
      {{added("a", kOwner), added("n", kOther), added("b", kOwner)}, 2, std::nullopt},
      // The edit counted another number of them.
      {{added("a", kOwner), added("b", kOwner)}, 3, std::nullopt},
      {{added("n", kOther)}, 1, std::nullopt},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    PieceList pieces(2);  // small blocks: the run crosses their edges
    pieces.push_back(KeptPiece{0, 40});
    for (const SplicePiece& piece : cases[i].at_offset) pieces.push_back(piece);
    pieces.push_back(KeptPiece{40, 60});
    const std::optional<AddedRun> run =
        locate_run(pieces, AddedRun{kOwner, 40, 0, 5, cases[i].length, 9, std::nullopt});
    ASSERT_EQ(run.has_value(), cases[i].first_piece.has_value()) << i;
    if (!run) continue;
    EXPECT_EQ(run->first_piece, *cases[i].first_piece) << i;
    for (size_t k = 0; k < run->length; ++k) {
      const auto piece = run_piece(pieces, *run, k);
      ASSERT_TRUE(piece.has_value()) << i;
      EXPECT_EQ(std::get<InsertedPiece>(**piece).text, std::string(1, "abc"[k])) << i;
    }
    EXPECT_FALSE(run_piece(pieces, *run, run->length).has_value()) << i;
    pieces.push_back(KeptPiece{60, 70});
    EXPECT_FALSE(run_piece(pieces, *run, 0).has_value()) << i;
  }
}

}  // namespace
}  // namespace vesk
