// The entries or items that earlier edits added to one collection, one
// after another at one place of the text, found again without counting
// them.
//
// Each added entry (after a mapping's last written key) or item (between
// two written items of a block sequence) is one pure insertion of the
// pending splice, at the offset where its collection takes new lines; a
// later edit of the j-th of them writes the j-th of those insertions anew,
// removes it, or puts a new one before it. Finding the j-th by reading the
// collection's entries and the pieces at that offset costs as much as
// edits added there: after ten thousand appends, each set of one of them
// read ten thousand items and pieces. An AddedRun remembers where they
// stand among the pieces and the collection instead. The first edit of
// the run finds it the long way; that edit and every later one that keeps
// it (a set, a removal, an item put in among them) leave it updated, and
// the next edit reaches its entry by one lookup while the pieces have
// taken no other change.
#ifndef VESK_CORE_SOURCE_ADDED_RUN_H_
#define VESK_CORE_SOURCE_ADDED_RUN_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/source/piece_list.h"
#include "core/tree/source_range.h"

namespace vesk {

// While `pieces.changes() == changes`: the pieces [first_piece,
// first_piece + length) of those that start at `position` are pure
// insertions into the collection at `owner`, the texts of its entries or
// items [first, first + length) in that order, and the collection (of
// `size` entries or items) owns no other pure insertion there. A run whose
// first_piece is not known yet has `changes` unset.
struct AddedRun {
  SourceRange owner;
  uint64_t position = 0;
  size_t first_piece = 0;
  size_t first = 0;
  size_t length = 0;
  size_t size = 0;
  std::optional<uint64_t> changes;
  friend bool operator==(const AddedRun&, const AddedRun&) = default;
};

// Whether `run` holds for `pieces` now.
inline bool run_holds(const AddedRun& run, const PieceList& pieces) {
  return run.changes == pieces.changes();
}

// The piece of the run's `ordinal`-th entry, checked to be a pure
// insertion into its owner at its offset; none when the run no longer
// holds or the piece is not that.
std::optional<PieceList::const_iterator> run_piece(const PieceList& pieces, const AddedRun& run,
                                                   size_t ordinal);

// `run` with first_piece found among the pieces at its offset and its
// changes set, when the owner's pure insertions there are exactly `length`
// pieces standing one after another; none otherwise. One walk over the
// pieces at that offset.
std::optional<AddedRun> locate_run(const PieceList& pieces, AddedRun run);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_ADDED_RUN_H_
