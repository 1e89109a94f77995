#include "core/load/comment_lines.h"

namespace vesk {
namespace {

bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The end of the line holding `at`, before its carriage return if any.
uint64_t content_end(std::string_view text, uint64_t at) {
  size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  if (end > at && text[end - 1] == '\r') --end;
  return end;
}

}  // namespace

uint64_t line_start_at(std::string_view text, uint64_t at) {
  if (at == 0 || at > text.size()) return at == 0 ? 0 : text.size();
  const size_t feed = text.rfind('\n', at - 1);
  return feed == std::string_view::npos ? 0 : feed + 1;
}

void append_blank_lines(std::string& out, std::string_view text, uint64_t from, uint64_t to) {
  if (to > text.size()) to = text.size();
  uint64_t line = from;
  if (from > 0 && from <= text.size() && text[from - 1] != '\n') {
    const size_t feed = text.find('\n', from);
    if (feed == std::string_view::npos) return;
    line = feed + 1;
  }
  while (line < to) {
    const size_t feed = text.find('\n', line);
    if (feed == std::string_view::npos || feed >= to) return;
    bool blank = true;
    for (uint64_t i = line; i < feed && blank; ++i) blank = is_blank_byte(text[i]);
    if (blank) out += '\n';
    line = feed + 1;
  }
}

std::string_view comment_line(std::string_view text, uint64_t hash) {
  if (hash >= text.size()) return {};
  const uint64_t start = line_start_at(text, hash);
  return text.substr(start, content_end(text, hash) - start);
}

std::string_view comment_tail(std::string_view text, uint64_t hash) {
  if (hash >= text.size()) return {};
  uint64_t start = hash;
  while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t')) --start;
  if (start == hash || start == 0 || text[start - 1] == '\n') return {};
  return text.substr(start, content_end(text, hash) - start);
}

}  // namespace vesk
