// Where a node stands in the text it was loaded from.
#ifndef VESK_CORE_TREE_SOURCE_RANGE_H_
#define VESK_CORE_TREE_SOURCE_RANGE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace vesk {

// The half-open byte range [start, end) of a node in the text it was loaded
// from.
struct SourceRange {
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

// The packed form of a range: one word holding the start in the high 32
// bits and the length in the 31 bits above a zero lowest bit. Every node of
// a text under 4 GB but one spanning 2 GB or more packs; the one word with
// every other bit set (start 2^32 - 1, length 2^31 - 1) stands for none.
// Words with the lowest bit set are left to the holder of the word, which
// keeps a range that does not pack elsewhere.
struct PackedSourceRange {
  static constexpr uint64_t kMaxLength = 0x7FFF'FFFFULL;
  static constexpr uint64_t kNone = ~uint64_t{1};
  // What pack() gives for a range that does not pack.
  static constexpr uint64_t kUnpacked = 1;

  static uint64_t pack(const SourceRange& range) noexcept {
    // An end before the start makes the length wrap to a huge number.
    const uint64_t length = range.end - range.start;
    const uint64_t word = (range.start << 32) | (length << 1);
    return ((range.start >> 32) | (length >> 31)) == 0 && word != kNone ? word : kUnpacked;
  }
  // Only for a word that pack() made of a range (not kUnpacked, not kNone).
  static SourceRange unpack(uint64_t word) noexcept {
    const uint64_t start = word >> 32;
    return SourceRange{start, start + ((word >> 1) & kMaxLength)};
  }
};

// A source range or none, in eight bytes, as code walking a tree passes
// one around (a node keeps its own in its NodeMeta, node_meta.h).
//
// Reads like std::optional<SourceRange>, except that the range is handed
// out by value (`*r`, `r.value()`, `r->start` read a decoded copy): change
// one by assigning a whole range. It also reads like the pointer to a range
// that code walking a tree asks for ("the node's range, or null"): none is
// made from nullptr and compares equal to it.
//
// The word holds, by its lowest bit:
//   0  a packed range, or none (PackedSourceRange);
//   1  a pointer (plus one) to a SourceRange of its own allocation: the
//      rare range that does not pack (a text over 4 GB, a node of 2 GB, a
//      range whose end lies before its start).
class OptionalSourceRange {
 public:
  // What `->` gives: the decoded range, held for the expression.
  class Arrow {
   public:
    explicit Arrow(const SourceRange& range) noexcept : range_(range) {}
    const SourceRange* operator->() const noexcept { return &range_; }

   private:
    SourceRange range_;
  };

  constexpr OptionalSourceRange() noexcept = default;
  constexpr OptionalSourceRange(std::nullopt_t) noexcept {}
  constexpr OptionalSourceRange(std::nullptr_t) noexcept {}
  OptionalSourceRange(const SourceRange& range) : word_(encode(range)) {}
  OptionalSourceRange(const std::optional<SourceRange>& range)
      : word_(range ? encode(*range) : kNone) {}

  OptionalSourceRange(const OptionalSourceRange& other)
      : word_(other.is_boxed() ? encode_boxed(*other.boxed()) : other.word_) {}
  OptionalSourceRange(OptionalSourceRange&& other) noexcept
      : word_(std::exchange(other.word_, kNone)) {}
  OptionalSourceRange& operator=(const OptionalSourceRange& other) {
    if (this != &other) {
      OptionalSourceRange copy(other);
      std::swap(word_, copy.word_);
    }
    return *this;
  }
  OptionalSourceRange& operator=(OptionalSourceRange&& other) noexcept {
    if (this != &other) {
      free_boxed();
      word_ = std::exchange(other.word_, kNone);
    }
    return *this;
  }
  ~OptionalSourceRange() { free_boxed(); }

  bool has_value() const noexcept { return word_ != kNone; }
  explicit operator bool() const noexcept { return has_value(); }
  // Only when there is a range, as with an optional.
  SourceRange operator*() const noexcept {
    return is_boxed() ? *boxed() : PackedSourceRange::unpack(word_);
  }
  Arrow operator->() const noexcept { return Arrow(**this); }
  SourceRange value() const noexcept { return **this; }
  SourceRange value_or(const SourceRange& fallback) const noexcept {
    return has_value() ? **this : fallback;
  }
  void reset() noexcept {
    free_boxed();
    word_ = kNone;
  }
  SourceRange emplace(uint64_t start, uint64_t end) {
    *this = OptionalSourceRange(SourceRange{start, end});
    return SourceRange{start, end};
  }

  operator std::optional<SourceRange>() const noexcept {
    return has_value() ? std::optional<SourceRange>(**this) : std::nullopt;
  }

  friend bool operator==(const OptionalSourceRange& a, const OptionalSourceRange& b) noexcept {
    if (a.word_ == b.word_) return true;
    return a.has_value() && b.has_value() && *a == *b;
  }
  friend bool operator==(const OptionalSourceRange& a, std::nullopt_t) noexcept {
    return !a.has_value();
  }
  friend bool operator==(const OptionalSourceRange& a, std::nullptr_t) noexcept {
    return !a.has_value();
  }
  friend bool operator==(const OptionalSourceRange& a, const SourceRange& b) noexcept {
    return a.has_value() && *a == b;
  }

 private:
  static constexpr uint64_t kNone = PackedSourceRange::kNone;

  static uint64_t encode(const SourceRange& range) {
    const uint64_t word = PackedSourceRange::pack(range);
    return word != PackedSourceRange::kUnpacked ? word : encode_boxed(range);
  }
  static uint64_t encode_boxed(const SourceRange& range) {
    return reinterpret_cast<uintptr_t>(new SourceRange(range)) + 1;
  }
  bool is_boxed() const noexcept { return (word_ & 1) != 0; }
  const SourceRange* boxed() const noexcept {
    return reinterpret_cast<const SourceRange*>(static_cast<uintptr_t>(word_ - 1));
  }
  void free_boxed() noexcept {
    if (is_boxed()) delete boxed();
  }

  uint64_t word_ = kNone;
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_SOURCE_RANGE_H_
