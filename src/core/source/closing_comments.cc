#include "core/source/closing_comments.h"

#include <algorithm>

#include "core/source/document_text.h"

namespace vesk {
namespace {

// One line of a text without its line end.
std::string_view line_at(std::string_view text, size_t at, size_t& next) {
  size_t feed = text.find('\n', at);
  if (feed == std::string_view::npos) feed = text.size();
  next = feed + 1;
  std::string_view line = text.substr(at, feed - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The comment after a directive or a document marker on `line`: from its
// "#", which a blank comes before (a "#" inside a tag prefix is no comment).
std::string_view marker_comment(std::string_view line) {
  for (size_t at = line.find('#'); at != std::string_view::npos; at = line.find('#', at + 1)) {
    if (at > 0 && (line[at - 1] == ' ' || line[at - 1] == '\t')) return line.substr(at);
  }
  return {};
}

bool is_marker_line(std::string_view line) {
  return line.starts_with('%') ||
         ((line.starts_with("---") || line.starts_with("...")) &&
          (line.size() == 3 || line[3] == ' ' || line[3] == '\t'));
}

}  // namespace

std::string closing_comment_lines(std::string_view text, std::optional<uint64_t> index,
                                  uint64_t root_end) {
  if (root_end >= text.size()) return {};
  // A range that keeps its final line breaks (a "|+" scalar's) ends at the
  // start of the line after them.
  size_t first = root_end;
  if (root_end == 0 || text[root_end - 1] != '\n') {
    const size_t feed = text.find('\n', root_end);
    if (feed == std::string_view::npos) return {};
    first = feed + 1;
  }
  const std::optional<uint64_t> end = document_end(text, index);
  if (!end || *end < first) return {};
  std::string lines;
  size_t kept = 0;  // the size of `lines` up to its last comment line
  for (size_t at = first, next = 0; at < *end; at = next) {
    std::string_view line = line_at(text, at, next);
    if (next > *end) line = line.substr(0, *end - at);
    const size_t content = line.find_first_not_of(" \t");
    if (content == std::string_view::npos) {
      lines += '\n';
    } else if (line[content] == '#') {
      lines += line;
      lines += '\n';
      kept = lines.size();
    } else {
      return {};
    }
  }
  lines.resize(kept);
  size_t next = 0;
  if (*end < text.size() && text.substr(*end).starts_with("...")) {
    if (const std::string_view comment = marker_comment(line_at(text, *end, next));
        !comment.empty()) {
      lines += comment;
      lines += '\n';
    }
  }
  return lines;
}

std::string opening_comment_lines(std::string_view text, std::optional<uint64_t> index,
                                  std::optional<uint64_t> root_start) {
  const auto span = document_lines(text, index);
  if (!span) return {};
  const uint64_t end = root_start ? std::min(*root_start, span->second) : span->second;
  std::string lines;
  size_t kept = 0;  // the size of `lines` up to its last comment line
  bool marker_comments = false;
  for (size_t at = span->first, next = 0; at < end; at = next) {
    const std::string_view line = line_at(text, at, next);
    // The root's own line, and what follows it, are written with the root.
    if (root_start && next > end) break;
    const size_t content = line.find_first_not_of(" \t");
    if (content == std::string_view::npos) {
      lines += '\n';
    } else if (line[content] == '#') {
      lines += line;
      lines += '\n';
      kept = lines.size();
    } else if (is_marker_line(line)) {
      if (const std::string_view comment = marker_comment(line); !comment.empty()) {
        lines += comment;
        lines += '\n';
        kept = lines.size();
        marker_comments = true;
      }
    }
  }
  if (!root_start) {
    // A document without content: its "..." line's comment too.
    size_t next = 0;
    if (span->second < text.size() && text.substr(span->second).starts_with("...")) {
      if (const std::string_view comment = marker_comment(line_at(text, span->second, next));
          !comment.empty()) {
        lines += comment;
        lines += '\n';
        kept = lines.size();
      }
    }
  }
  if (root_start) return marker_comments ? lines : std::string();
  // Blank lines above the root are its own; a document without content
  // ends with its last comment line.
  lines.resize(kept);
  return lines;
}

}  // namespace vesk
