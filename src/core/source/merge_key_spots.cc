#include "core/source/merge_key_spots.h"

#include <algorithm>

namespace vesk {
namespace {

// Whether one of `offsets` (ascending) starts `width` bytes that lie in
// [start, end).
bool any_in(const std::vector<uint64_t>& offsets, uint64_t start, uint64_t end, uint64_t width) {
  auto it = std::lower_bound(offsets.begin(), offsets.end(), start);
  return it != offsets.end() && *it + width <= end;
}

// entry_column_on_line for an `offset` whose line starts at `line`. Reads
// back from the offset, so that it stops at the first byte that cannot
// stand before an entry: many "<<" on one long line cost that line once,
// not once per "<<".
std::optional<uint64_t> entry_column_from(std::string_view text, uint64_t line,
                                          uint64_t offset) {
  for (uint64_t p = offset; p > line; --p) {
    const char c = text[p - 1];
    if (c == ' ' || c == '\t') continue;
    if ((c == '-' || c == ':') && (text[p] == ' ' || text[p] == '\t')) continue;
    return std::nullopt;
  }
  return offset - line;
}

uint64_t first_column_of(std::string_view text, uint64_t line, uint64_t offset) {
  if (line == 0 && text.starts_with("\xEF\xBB\xBF") && offset >= 3) return 3;
  return line;
}

}  // namespace

std::optional<uint64_t> entry_column_on_line(std::string_view text, uint64_t offset) {
  const size_t newline = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  const uint64_t line = newline == std::string_view::npos ? 0 : newline + 1;
  return entry_column_from(text, first_column_of(text, line, offset), offset);
}

MergeKeySpots::MergeKeySpots(std::string_view text) {
  // Overlapping ones too ("<<<"), so that a range starting at the second
  // "<" sees the "<<" there as a search of its own bytes would.
  uint64_t line = 0;     // start of the line of the last "<<" seen
  uint64_t scanned = 0;  // the line breaks before this offset are counted in `line`
  for (size_t at = text.find("<<"); at != std::string_view::npos; at = text.find("<<", at + 1)) {
    merge_keys_.push_back(at);
    const size_t newline = text.substr(scanned, at - scanned).rfind('\n');
    if (newline != std::string_view::npos) line = scanned + newline + 1;
    scanned = at;
    if (std::optional<uint64_t> column =
            entry_column_from(text, first_column_of(text, line, at), at)) {
      by_column_.emplace_back(*column, at);
    }
  }
  std::sort(by_column_.begin(), by_column_.end());
  for (size_t at = text.find('?'); at != std::string_view::npos; at = text.find('?', at + 1)) {
    question_marks_.push_back(at);
  }
}

bool MergeKeySpots::merge_key_in(uint64_t start, uint64_t end) const {
  return any_in(merge_keys_, start, end, 2);
}

bool MergeKeySpots::merge_key_at_column(uint64_t start, uint64_t end, uint64_t column) const {
  auto it = std::lower_bound(by_column_.begin(), by_column_.end(), std::pair{column, start});
  return it != by_column_.end() && it->first == column && it->second + 2 <= end;
}

bool MergeKeySpots::question_mark_in(uint64_t start, uint64_t end) const {
  return any_in(question_marks_, start, end, 1);
}

}  // namespace vesk
