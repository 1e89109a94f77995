#include "core/source/explicit_keys.h"

#include "core/source/block_layout.h"

namespace vesk {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool ends_line(std::string_view text, uint64_t p) {
  return p >= text.size() || text[p] == '\n' || text[p] == '\r';
}

// Whether the "?" at `p` (after its line's indentation) is the indicator:
// followed by a blank or the line's end ("?x" is a plain scalar).
bool is_key_indicator(std::string_view text, uint64_t p) {
  return p < text.size() && text[p] == '?' && (ends_line(text, p + 1) || is_blank(text[p + 1]));
}

}  // namespace

bool is_value_indicator(std::string_view text, uint64_t p) {
  return p < text.size() && text[p] == ':' && (ends_line(text, p + 1) || is_blank(text[p + 1]));
}

uint64_t past_value_indicator(std::string_view text, const LineIndex& lines, uint64_t key_end,
                              uint64_t column) {
  for (uint64_t line = line_end_of(lines, key_end, text.size()); line < text.size();) {
    uint64_t c = line;
    while (c < text.size() && text[c] == ' ') ++c;
    const uint64_t next = line_end_of(lines, line, text.size());
    if (c < text.size() && (text[c] == '#' || ends_line(text, c))) {
      line = next;
      continue;
    }
    if (c - line != column || !is_value_indicator(text, c)) return key_end;
    uint64_t end = next;
    while (end > c && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    return end;
  }
  return key_end;
}

uint64_t entry_start(std::string_view text, const LineIndex& lines, uint64_t key_start) {
  const uint64_t start = start_before_properties(text, lines, key_start);
  const uint64_t first_line = lines.front();
  uint64_t p = start;
  while (p > first_line && is_blank(text[p - 1])) --p;
  if (p > first_line && text[p - 1] != '\n') {
    // On the key's line: "? key", also after an item's dash ("- ? key").
    const uint64_t q = p - 1;
    if (p < start && text[q] == '?' &&
        (q == first_line || is_blank(text[q - 1]) || text[q - 1] == '\n')) {
      return q;
    }
    return start;
  }
  // The key begins its line (at `p`): "?" may stand alone (with a comment)
  // on a line above it, at a smaller column. The lines above are read
  // backwards from the key, as the key's own line was. An empty key
  // ("?" alone, then ": x") stands at its value's ":", the column of the
  // "?" above it.
  const uint64_t column = start - p;
  const bool empty_key = is_value_indicator(text, start);
  uint64_t above_end = p;
  while (above_end > first_line) {
    uint64_t above = above_end - 1;
    while (above > first_line && text[above - 1] != '\n') --above;
    uint64_t c = above;
    while (c < above_end && text[c] == ' ') ++c;
    if (c < above_end && (text[c] == '#' || ends_line(text, c))) {
      above_end = above;
      continue;
    }
    // The "?" of a mapping's first entry may follow the dashes of the items
    // that hold it ("- ?" then the key).
    while (c + 1 < above_end && text[c] == '-' && is_blank(text[c + 1])) {
      c += 2;
      while (c < above_end && is_blank(text[c])) ++c;
    }
    if ((c - above < column || (empty_key && c - above == column)) && is_key_indicator(text, c)) {
      return c;
    }
    break;
  }
  return start;
}

uint64_t past_empty_value(std::string_view text, uint64_t start, uint64_t end) {
  return start == end && end < text.size() && text[end] == ':' ? end + 1 : end;
}

}  // namespace vesk
