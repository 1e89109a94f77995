// Places and stretches of scanner input.
#ifndef VESK_KERVAL_POSITION_H_
#define VESK_KERVAL_POSITION_H_

#include <cstdint>
#include <optional>

namespace kerval {

// A place in the input, just before the character it names.
//
// `char_index` counts Unicode scalar values (a CR LF pair counts as two),
// `line` starts at 1 and `column` at 0. `byte_offset` is known only for
// whole-text input; a streaming input cannot tell where in a byte stream
// it is, so its positions leave it empty.
struct Position {
  std::optional<uint64_t> byte_offset = 0;
  uint64_t char_index = 0;
  uint64_t line = 1;
  uint64_t column = 0;

  friend bool operator==(const Position&, const Position&) = default;
};

// Where a token or event begins and ends (`end` is just past its last
// character; equal to `start` for zero-length marks), plus two extras the
// parser fills for node events: the column of the block-mapping key that
// introduced the node, and where the node's tag began.
//
// The scanner sets `key_column` on exactly one token kind: a block scalar,
// where it carries the scalar's content indentation.
struct Span {
  Position start;
  Position end;
  std::optional<uint64_t> key_column;
  std::optional<Position> tag_start;

  static Span at(const Position& p) { return Span{p, p, std::nullopt, std::nullopt}; }
  static Span between(const Position& a, const Position& b) {
    return Span{a, b, std::nullopt, std::nullopt};
  }

  friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace kerval

#endif  // VESK_KERVAL_POSITION_H_
