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

}  // namespace

std::optional<uint64_t> entry_column_on_line(std::string_view text, uint64_t offset) {
  uint64_t line = offset;
  while (line > 0 && text[line - 1] != '\n') --line;
  if (line == 0 && text.starts_with("\xEF\xBB\xBF") && offset >= 3) line = 3;
  for (uint64_t p = line; p < offset; ++p) {
    const char c = text[p];
    if (c == ' ' || c == '\t') continue;
    if ((c == '-' || c == ':') && (text[p + 1] == ' ' || text[p + 1] == '\t')) continue;
    return std::nullopt;
  }
  return offset - line;
}

MergeKeySpots::MergeKeySpots(std::string_view text) {
  // Overlapping ones too ("<<<"), so that a range starting at the second
  // "<" sees the "<<" there as a search of its own bytes would.
  for (size_t at = text.find("<<"); at != std::string_view::npos; at = text.find("<<", at + 1)) {
    merge_keys_.push_back(at);
    if (std::optional<uint64_t> column = entry_column_on_line(text, at)) {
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
