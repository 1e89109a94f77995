// Where a node stands in the text it was loaded from.
#ifndef VESK_CORE_TREE_SOURCE_RANGE_H_
#define VESK_CORE_TREE_SOURCE_RANGE_H_

#include <cstdint>
#include <optional>

namespace vesk {

// The half-open byte range [start, end) of a node in the text it was loaded
// from.
struct SourceRange {
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

// A node's source range or none. Reads and writes like
// std::optional<SourceRange> but takes the size of the range alone: "none"
// is a start no text can have (every node carries one, so the eight bytes
// of std::optional's flag and padding were eight bytes a node).
class OptionalSourceRange {
 public:
  constexpr OptionalSourceRange() noexcept = default;
  constexpr OptionalSourceRange(std::nullopt_t) noexcept {}
  constexpr OptionalSourceRange(const SourceRange& range) noexcept : range_(range) {}
  constexpr OptionalSourceRange(const std::optional<SourceRange>& range) noexcept {
    if (range) range_ = *range;
  }

  constexpr bool has_value() const noexcept { return range_.start != kNone; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr SourceRange& operator*() noexcept { return range_; }
  constexpr const SourceRange& operator*() const noexcept { return range_; }
  constexpr SourceRange* operator->() noexcept { return &range_; }
  constexpr const SourceRange* operator->() const noexcept { return &range_; }
  constexpr const SourceRange& value() const { return range_; }
  constexpr SourceRange value_or(const SourceRange& fallback) const noexcept {
    return has_value() ? range_ : fallback;
  }
  constexpr void reset() noexcept { range_ = SourceRange{kNone, 0}; }
  constexpr SourceRange& emplace(uint64_t start, uint64_t end) noexcept {
    range_ = SourceRange{start, end};
    return range_;
  }

  constexpr operator std::optional<SourceRange>() const noexcept {
    return has_value() ? std::optional<SourceRange>(range_) : std::nullopt;
  }

  friend constexpr bool operator==(const OptionalSourceRange& a,
                                   const OptionalSourceRange& b) noexcept {
    return a.has_value() == b.has_value() && (!a.has_value() || a.range_ == b.range_);
  }
  friend constexpr bool operator==(const OptionalSourceRange& a, std::nullopt_t) noexcept {
    return !a.has_value();
  }
  friend constexpr bool operator==(const OptionalSourceRange& a, const SourceRange& b) noexcept {
    return a.has_value() && a.range_ == b;
  }

 private:
  // No text is this long, and no start that large is ever made.
  static constexpr uint64_t kNone = ~uint64_t{0};
  SourceRange range_{kNone, 0};
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_SOURCE_RANGE_H_
