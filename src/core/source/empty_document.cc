/*
 * Reads the text line by line, past a byte-order mark, and yields its whole length only when every
 * line is blank, a comment, a directive before the "---" line, or that single "---" line with at
 * most a comment after it; any other line yields none.
 */
#include "core/source/empty_document.h"

namespace vesk {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Blanks, then nothing or a comment to the end of the line.
bool holds_no_content(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size() && is_blank(rest[i])) ++i;
  return i == rest.size() || rest[i] == '#';
}

}  // namespace

std::optional<uint64_t> empty_document_end(std::string_view text) {
  std::string_view rest = text;
  if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  bool seen_start_marker = false;
  while (!rest.empty()) {
    // A "\r\n" break leaves an empty line that starts at its '\n', which holds no content and so
    // passes.
    const size_t break_at = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, break_at);
    rest = break_at == std::string_view::npos ? std::string_view() : rest.substr(break_at + 1);
    if (line.starts_with('%')) {
      if (seen_start_marker) return std::nullopt;  // a directive of a second document
      continue;
    }
    if (line.starts_with("---") && (line.size() == 3 || is_blank(line[3]))) {
      if (seen_start_marker || !holds_no_content(line.substr(3))) return std::nullopt;
      seen_start_marker = true;
      continue;
    }
    if (!holds_no_content(line)) return std::nullopt;
  }
  return text.size();
}

}  // namespace vesk
