// Places and stretches of scanner input.
#ifndef VESK_KERVAL_POSITION_H_
#define VESK_KERVAL_POSITION_H_

#include <cstdint>
#include <optional>
#include <ostream>

namespace kerval {

// An optional count or offset in eight bytes (std::optional<uint64_t> takes
// sixteen, and positions and spans are copied with every token and event).
// It reads like std::optional; the one value it cannot hold, all bits set,
// is beyond any text this library can be given. Made empty by default only
// where it says so: a byte offset starts at 0.
class OptionalU64 {
 public:
  constexpr OptionalU64() = default;
  constexpr OptionalU64(uint64_t v) : v_(v) {}
  constexpr OptionalU64(std::nullopt_t) : v_(kNone) {}
  constexpr OptionalU64(std::optional<uint64_t> v) : v_(v ? *v : kNone) {}

  constexpr bool has_value() const { return v_ != kNone; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr uint64_t operator*() const { return v_; }
  constexpr uint64_t value_or(uint64_t fallback) const { return has_value() ? v_ : fallback; }
  constexpr std::optional<uint64_t> optional() const {
    return has_value() ? std::optional<uint64_t>(v_) : std::nullopt;
  }
  constexpr void reset() { v_ = kNone; }

  friend constexpr bool operator==(OptionalU64 a, OptionalU64 b) { return a.v_ == b.v_; }
  friend constexpr bool operator==(OptionalU64 a, uint64_t b) { return a.v_ == b && b != kNone; }
  friend constexpr bool operator==(OptionalU64 a, std::nullopt_t) { return !a.has_value(); }
  friend std::ostream& operator<<(std::ostream& os, OptionalU64 b) {
    if (b.has_value()) return os << b.v_;
    return os << "none";
  }

 private:
  static constexpr uint64_t kNone = ~uint64_t{0};
  uint64_t v_ = 0;
};

// A byte offset into the input, known only for whole-text input.
using ByteOffset = OptionalU64;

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

// Where an event begins and ends (`end` is just past its last character;
// equal to `start` for zero-length marks), plus the one extra the parser
// fills for node events: the column of the block-mapping key that
// introduced the node. A block scalar's event carries its content
// indentation there instead, unless it is itself such a key.
struct Span {
  Position start;
  Position end;
  OptionalU64 key_column = std::nullopt;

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
