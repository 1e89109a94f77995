#include "core/load/comment_lines.h"

#include "core/source/line_break.h"

namespace vesk {
namespace {

bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (!is_blank_byte(c)) return false;
  }
  return true;
}

// The end of the line holding `at`: its line feed, or a carriage return
// (a CRLF's, or one alone, which ends a line as well).
uint64_t content_end(std::string_view text, uint64_t at) {
  const size_t end = find_line_break(text, at);
  return end == std::string_view::npos ? text.size() : end;
}

// Calls `take(line)` for each line that lies whole between `from` and
// `to` (a line start), without its line feed.
template <class Take>
void for_whole_lines(std::string_view text, uint64_t from, uint64_t to, Take take) {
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
    take(text.substr(line, feed - line));
    line = feed + 1;
  }
}

}  // namespace

uint64_t line_start_at(std::string_view text, uint64_t at) {
  if (at == 0 || at > text.size()) return at == 0 ? 0 : text.size();
  const size_t feed = text.rfind('\n', at - 1);
  return feed == std::string_view::npos ? 0 : feed + 1;
}

void append_blank_lines(std::string& out, std::string_view text, uint64_t from, uint64_t to) {
  for_whole_lines(text, from, to, [&](std::string_view line) {
    if (is_blank_line(line)) out += '\n';
  });
}

void append_lead_lines(std::string& out, std::string_view text, uint64_t from, uint64_t to) {
  for_whole_lines(text, from, to, [&](std::string_view feed_line) {
    // A carriage return alone ends a line too ("# c\r...\r\n" is a comment
    // line and a marker line); the one before the line feed is a CRLF's.
    for (std::string_view rest = feed_line;;) {
      const size_t cr = rest.find('\r');
      const std::string_view line = rest.substr(0, cr);
      const size_t first = line.find_first_not_of(" \t");
      if (first == std::string_view::npos) {
        out += '\n';
      } else if (line[first] == '#') {
        out += line;
        out += '\n';
      }
      if (cr == std::string_view::npos || cr + 1 == rest.size()) break;
      rest.remove_prefix(cr + 1);
    }
  });
}

uint64_t least_indicator_indent(std::string_view text, uint64_t from, uint64_t to,
                                uint64_t limit) {
  for_whole_lines(text, from, to, [&](std::string_view line) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos || first >= limit || is_blank_line(line) ||
        line[first] == '#') {
      return;
    }
    limit = first;
  });
  return limit;
}

std::string_view comment_tail(std::string_view text, uint64_t hash) {
  if (hash >= text.size()) return {};
  uint64_t start = hash;
  while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t')) --start;
  if (start == hash || start == 0 || text[start - 1] == '\n') return {};
  return text.substr(start, content_end(text, hash) - start);
}

}  // namespace vesk
