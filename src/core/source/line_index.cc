#include "core/source/line_index.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string.h>

namespace vesk {

struct LineIndex::AllStarts {
  std::once_flag made;
  std::vector<uint64_t> starts;
};

namespace {

// How far a lookup reads around its offset for a line feed before it asks
// the index of all lines: beyond any key or dash line of a real file.
constexpr uint64_t kNearby = 512;

// The number of the line holding `offset` in the ascending `lines`. A
// binary search over the index of a large text reads one far entry for
// every halving, each a cache miss. Line starts grow about evenly, so the
// entry that offset's share of the bracketing bytes points at lies close to
// the one sought: a gallop out from it brackets that one between near
// neighbours, and the next guess is made within that bracket. A text of
// very uneven lines costs a few more gallops, never more than a few times
// a binary search.
size_t line_number_of(const std::vector<uint64_t>& lines, uint64_t offset) {
  const size_t n = lines.size();
  if (n == 0 || offset < lines[0]) return 0;
  if (lines[n - 1] <= offset) return n - 1;
  // lines[lo] <= offset < lines[hi] throughout.
  size_t lo = 0;
  size_t hi = n - 1;
  while (hi - lo > 8) {
    const double share = static_cast<double>(offset - lines[lo]) /
                         static_cast<double>(lines[hi] - lines[lo]);
    size_t guess = lo + static_cast<size_t>(share * static_cast<double>(hi - lo));
    guess = std::clamp(guess, lo + 1, hi - 1);
    if (lines[guess] <= offset) {
      lo = guess;
      for (size_t step = 1; step < hi - lo; step *= 2) {
        if (lines[lo + step] > offset) {
          hi = lo + step;
          break;
        }
        lo += step;
      }
    } else {
      hi = guess;
      for (size_t step = 1; step < hi - lo; step *= 2) {
        if (lines[hi - step] <= offset) {
          lo = hi - step;
          break;
        }
        hi -= step;
      }
    }
  }
  const auto first = lines.begin() + static_cast<std::ptrdiff_t>(lo) + 1;
  const auto last = lines.begin() + static_cast<std::ptrdiff_t>(hi);
  return static_cast<size_t>(std::upper_bound(first, last, offset) - lines.begin()) - 1;
}

}  // namespace

LineIndex::LineIndex(std::string_view text)
    : text_(text),
      // A byte-order mark is no part of the first line: columns count from
      // after it, and new text at the start goes after it.
      first_(text.starts_with("\xEF\xBB\xBF") ? 3 : 0),
      all_(std::make_shared<AllStarts>()) {}

const std::vector<uint64_t>& LineIndex::starts() const {
  static const std::vector<uint64_t> kNone{0};
  if (!all_) return kNone;
  std::call_once(all_->made, [this] {
    std::vector<uint64_t>& lines = all_->starts;
    lines.reserve(text_.size() / 16 + 1);
    lines.push_back(first_);
    const char* begin = text_.data();
    const char* end = begin + text_.size();
    for (const char* p = begin; p < end;) {
      const void* hit = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (hit == nullptr) break;
      p = static_cast<const char*>(hit) + 1;
      lines.push_back(static_cast<uint64_t>(p - begin));
    }
  });
  return all_->starts;
}

LineIndex build_line_index(std::string_view text) { return LineIndex(text); }

uint64_t line_start_of(const LineIndex& lines, uint64_t offset) {
  const std::string_view text = lines.text();
  if (offset < lines.front()) return offset;
  const uint64_t end = std::min<uint64_t>(offset, text.size());
  const uint64_t floor = end > kNearby ? end - kNearby : 0;
  if (const void* hit = end > floor ? memrchr(text.data() + floor, '\n', end - floor) : nullptr) {
    return static_cast<uint64_t>(static_cast<const char*>(hit) - text.data()) + 1;
  }
  if (floor <= lines.front()) return lines.front();
  const std::vector<uint64_t>& starts = lines.starts();
  return std::min(offset, starts[line_number_of(starts, offset)]);
}

uint64_t line_end_of(const LineIndex& lines, uint64_t offset, uint64_t text_length) {
  const std::string_view text = lines.text();
  const uint64_t from = std::min<uint64_t>(offset, text.size());
  const uint64_t reach = std::min<uint64_t>(text.size() - from, kNearby);
  if (const void* hit = reach > 0 ? std::memchr(text.data() + from, '\n', reach) : nullptr) {
    return static_cast<uint64_t>(static_cast<const char*>(hit) - text.data()) + 1;
  }
  if (from + reach == text.size()) return text_length;
  const std::vector<uint64_t>& starts = lines.starts();
  const size_t n = line_number_of(starts, offset);
  return n + 1 < starts.size() ? starts[n + 1] : text_length;
}

std::pair<uint64_t, uint64_t> line_span_of(const LineIndex& lines, uint64_t first, uint64_t last,
                                           uint64_t text_length) {
  return {line_start_of(lines, first), line_end_of(lines, last, text_length)};
}

uint64_t end_after_blank_lines(std::string_view text, uint64_t end) {
  while (end < text.size()) {
    uint64_t p = end;
    while (p < text.size() && text[p] == ' ') ++p;
    if (p == text.size()) return p;
    if (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ++p;
    if (text[p] != '\n') break;
    end = p + 1;
  }
  return end;
}

uint64_t region_end_of(const LineIndex& lines, uint64_t end, std::string_view text) {
  const uint64_t start = line_start_of(lines, end);
  uint64_t p = start;
  while (p < end && p < text.size() && text[p] == ' ') ++p;
  if (p == end && end > 0) {
    // A line of nothing but spaces still belongs to the node (a block
    // scalar's last, blank line); a line with content does not.
    uint64_t q = end;
    while (q < text.size() && text[q] == ' ') ++q;
    if (q < text.size() && text[q] != '\n' && text.substr(q, 2) != "\r\n") return start;
  }
  return line_end_of(lines, end, text.size());
}

uint64_t line_indent_at(const LineIndex& lines, uint64_t offset, std::string_view text) {
  uint64_t p = line_start_of(lines, offset);
  const uint64_t from = p;
  while (p < text.size() && text[p] == ' ') ++p;
  return p - from;
}

uint64_t column_of(const LineIndex& lines, uint64_t offset) {
  return offset - line_start_of(lines, offset);
}

uint64_t extend_over_comment_lines(const LineIndex& lines, uint64_t start, std::string_view text,
                                   uint64_t column) {
  uint64_t line = line_start_of(lines, start);
  while (line > lines.front()) {
    const uint64_t above = line_start_of(lines, line - 1);
    uint64_t p = above;
    while (p < line && text[p] == ' ') ++p;
    if (p >= line || text[p] != '#' || p - above > column) break;
    line = above;
    start = line;
  }
  return start;
}

}  // namespace vesk
