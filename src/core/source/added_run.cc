/*
 * locate_run walks the pieces that start at a run's offset once, requiring the owner's pure
 * insertions there to stand together and number exactly its length, then stamps the piece list's
 * change count on the run. While that count is unchanged, run_piece reaches the ordinal-th of them
 * by advancing from the offset's first piece, and still checks the piece it lands on.
 */
#include "core/source/added_run.h"

#include <variant>

namespace vesk {
namespace {

// A pure insertion is an InsertedPiece that starts and ends at `position` and whose owner is set
// and equal to `owner`.
bool pure_insertion_into(const SplicePiece& piece, uint64_t position, const SourceRange& owner) {
  const InsertedPiece* ins = std::get_if<InsertedPiece>(&piece);
  return ins != nullptr && ins->start == position && ins->end == position && ins->owner &&
         *ins->owner == owner;
}

}  // namespace

std::optional<PieceList::const_iterator> run_piece(const PieceList& pieces, const AddedRun& run,
                                                   size_t ordinal) {
  if (!run_holds(run, pieces) || ordinal >= run.length) return std::nullopt;
  const PieceList::const_iterator at =
      pieces.advanced(pieces.first_starting_at(run.position), run.first_piece + ordinal);
  if (at == pieces.end() || !pure_insertion_into(*at, run.position, run.owner)) {
    return std::nullopt;
  }
  return at;
}

std::optional<AddedRun> locate_run(const PieceList& pieces, AddedRun run) {
  std::optional<size_t> first;
  size_t found = 0;
  size_t index = 0;
  for (auto it = pieces.first_starting_at(run.position);
       it != pieces.end() && piece_start(*it) == run.position; ++it, ++index) {
    if (!pure_insertion_into(*it, run.position, run.owner)) continue;
    // Example: for pieces [other, ins, ins] at the offset, first is 1, and the second ins has
    // index 2 == 1 + 1.
    if (!first) first = index;
    // Another piece between two of them: they do not stand together.
    if (index != *first + found) return std::nullopt;
    ++found;
  }
  if (!first || found != run.length) return std::nullopt;
  run.first_piece = *first;
  run.changes = pieces.changes();
  return run;
}

}  // namespace vesk
