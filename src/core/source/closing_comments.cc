#include "core/source/closing_comments.h"

#include "core/source/document_text.h"

namespace vesk {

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
  if (!end || *end <= first) return {};
  std::string lines;
  size_t kept = 0;  // the size of `lines` up to its last comment line
  for (size_t at = first; at < *end;) {
    size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos || feed > *end) feed = *end;
    std::string_view line = text.substr(at, feed - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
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
    at = feed + 1;
  }
  lines.resize(kept);
  return lines;
}

}  // namespace vesk
