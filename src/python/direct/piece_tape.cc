/*
 * Records one piece's tape with the recorder's piece checks, then finishes the tape with the
 * outcome.
 */
#include <cstdint>
#include <string_view>

#include "python/direct/tape_recorder.h"

namespace vesk::py {

bool record_piece_tape(std::string_view text, uint64_t max_depth, LoadTape& tape,
                       const Piece& piece) {
  // Not a stream: a second document in the piece fails the recording.
  return record_tape_of<true>(text, max_depth, false, tape, &piece);
}

}  // namespace vesk::py
