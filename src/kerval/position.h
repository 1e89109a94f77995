// Places and stretches of scanner input.
#ifndef VESK_KERVAL_POSITION_H_
#define VESK_KERVAL_POSITION_H_

#include <cstdint>
#include <optional>
#include <ostream>

namespace kerval {

// An optional byte offset in eight bytes (std::optional<uint64_t> takes
// sixteen, and positions are copied with every token and event). It reads
// like std::optional; the one value it cannot hold, all bits set, is
// beyond any text this library can be given.
class ByteOffset {
 public:
  constexpr ByteOffset() = default;
  constexpr ByteOffset(uint64_t v) : v_(v) {}
  constexpr ByteOffset(std::nullopt_t) : v_(kNone) {}
  constexpr ByteOffset(std::optional<uint64_t> v) : v_(v ? *v : kNone) {}

  constexpr bool has_value() const { return v_ != kNone; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr uint64_t operator*() const { return v_; }
  constexpr uint64_t value_or(uint64_t fallback) const { return has_value() ? v_ : fallback; }
  constexpr std::optional<uint64_t> optional() const {
    return has_value() ? std::optional<uint64_t>(v_) : std::nullopt;
  }

  friend constexpr bool operator==(ByteOffset a, ByteOffset b) { return a.v_ == b.v_; }
  friend constexpr bool operator==(ByteOffset a, uint64_t b) { return a.v_ == b && b != kNone; }
  friend constexpr bool operator==(ByteOffset a, std::nullopt_t) { return !a.has_value(); }
  friend std::ostream& operator<<(std::ostream& os, ByteOffset b) {
    if (b.has_value()) return os << b.v_;
    return os << "none";
  }

 private:
  static constexpr uint64_t kNone = ~uint64_t{0};
  uint64_t v_ = 0;
};

// A place in the input, just before the character it names.
//
// `char_index` counts Unicode scalar values (a CR LF pair counts as two),
// `line` starts at 1 and `column` at 0. `byte_offset` is known only for
// whole-text input; a streaming input cannot tell where in a byte stream
// it is, so its positions leave it empty.
struct Position {
  ByteOffset byte_offset = 0;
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

  Span() = default;
  // The places are initialized once, not defaulted first and assigned
  // after: a span is made for every event.
  Span(const Position& a, const Position& b) : start(a), end(b) {}

  static Span at(const Position& p) { return Span(p, p); }
  static Span between(const Position& a, const Position& b) { return Span(a, b); }

  friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace kerval

#endif  // VESK_KERVAL_POSITION_H_
