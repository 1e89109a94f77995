#include "python/direct/text_cuts.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace vesk::py {
namespace {

// Deeper levels than this are not looked for: large collections sit near
// the left margin.
constexpr size_t kDeepestCutColumn = 64;
// The lines looked at to find the level to cut at, after the first cut's
// place.
constexpr size_t kSampledLines = 256;

// One line of the text, from `start` to its line feed (excluded).
struct Line {
  size_t start = 0;
  size_t end = 0;  // the line feed, or the text's end
  size_t indent = 0;
  // The byte after the indentation; none for a line of spaces alone.
  std::optional<char> lead;
};

Line line_at(std::string_view text, size_t start) {
  Line line;
  line.start = start;
  const void* feed = std::memchr(text.data() + start, '\n', text.size() - start);
  line.end = feed == nullptr ? text.size()
                             : static_cast<size_t>(static_cast<const char*>(feed) - text.data());
  size_t at = start;
  while (at < line.end && text[at] == ' ') ++at;
  line.indent = at - start;
  if (at < line.end) line.lead = text[at];
  return line;
}

// Holds nothing a parse reads: blanks (tabs too), or a comment.
bool is_empty(std::string_view text, const Line& line) {
  if (!line.lead || *line.lead == '\r' || *line.lead == '#') return true;
  if (*line.lead != '\t') return false;
  const size_t at = text.find_first_not_of(" \t", line.start + line.indent);
  return at >= line.end || text[at] == '\r' || text[at] == '#';
}

// A "---" or "..." line, which ends every block collection.
bool is_document_marker(std::string_view text, const Line& line) {
  if (line.indent != 0 || line.end - line.start < 3) return false;
  const std::string_view head = text.substr(line.start, 3);
  if (head != "---" && head != "...") return false;
  return line.end - line.start == 3 ||
         std::string_view(" \t\r").find(text[line.start + 3]) != std::string_view::npos;
}

// Where the collection whose entry lines start at `column` ends, looked for
// from `from` on (an entry line of it).
size_t collection_end(std::string_view text, size_t from, size_t column, bool sequence) {
  for (size_t at = from; at < text.size();) {
    const Line line = line_at(text, at);
    if (!is_empty(text, line) &&
        (line.indent < column || is_document_marker(text, line) ||
         (sequence && line.indent == column && *line.lead != '-'))) {
      return at;
    }
    at = line.end + 1;
  }
  return text.size();
}

bool is_key_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A line that starts an entry of a collection at `column`, written the way
// that the pieces' checks can follow: "- " and a node on the line for a
// sequence, a plain key for a mapping.
bool is_cut_line(std::string_view text, const Line& line, size_t column, bool sequence) {
  if (line.indent != column || !line.lead) return false;
  const size_t at = line.start + column;
  if (!sequence) return is_key_start(*line.lead);
  if (*line.lead != '-' || at + 2 >= line.end || text[at + 1] != ' ') return false;
  // The item's node starts right after "- ", where the first piece's parse
  // looks for it: not so a block scalar's, nor a node with properties.
  const char next = text[at + 2];
  return std::string_view(" \t\r#|>&!*?").find(next) == std::string_view::npos;
}

}  // namespace

TextCuts find_text_cuts(std::string_view text, size_t pieces) {
  TextCuts cuts;
  cuts.starts.push_back(0);
  if (pieces < 2 || text.empty()) return cuts;
  const size_t size = text.size();

  // The level: the least indentation among the lines after the first cut's
  // place, and the kind of entry of the first such line written as a cut
  // line.
  {
    size_t at = size / pieces;
    const void* feed = std::memchr(text.data() + at, '\n', size - at);
    if (feed == nullptr) return cuts;
    at = static_cast<size_t>(static_cast<const char*>(feed) - text.data()) + 1;
    std::optional<size_t> least;
    int kind = -1;  // unknown; 1: sequence entries, 0: mapping keys
    for (size_t seen = 0; seen < kSampledLines && at < size; ++seen) {
      const Line line = line_at(text, at);
      at = line.end + 1;
      if (is_empty(text, line) || (least && line.indent > *least)) continue;
      if (!least || line.indent < *least) {
        least = line.indent;
        kind = -1;
      }
      if (kind < 0 && *line.lead != '\t') {
        const bool dash = *line.lead == '-';
        if (is_cut_line(text, line, line.indent, dash)) kind = dash ? 1 : 0;
      }
    }
    if (!least || kind < 0 || *least > kDeepestCutColumn) return cuts;
    cuts.column = *least;
    cuts.sequence = kind == 1;
  }

  // Each cut at the first such line from its place on, if one comes before
  // the next cut's place.
  for (size_t i = 1; i < pieces; ++i) {
    const size_t place = size / pieces * i;
    const size_t next_place = i + 1 < pieces ? size / pieces * (i + 1) : size;
    const void* feed = std::memchr(text.data() + place, '\n', size - place);
    if (feed == nullptr) break;
    size_t at = static_cast<size_t>(static_cast<const char*>(feed) - text.data()) + 1;
    if (at <= cuts.starts.back()) continue;
    while (at < next_place) {
      const Line line = line_at(text, at);
      if (is_cut_line(text, line, cuts.column, cuts.sequence)) {
        cuts.starts.push_back(at);
        break;
      }
      at = line.end + 1;
    }
  }
  if (cuts.starts.size() < 2) return cuts;

  // The last entry line before the first cut, written as the cut lines are;
  // a line less indented that holds something comes first: the cuts are of
  // another collection.
  size_t end = cuts.starts[1] - 1;  // the line feed before the cut
  while (end > 0) {
    size_t start = end;
    while (start > 0 && text[start - 1] != '\n') --start;
    const Line line = line_at(text, start);
    if (is_cut_line(text, line, cuts.column, cuts.sequence)) {
      cuts.last_entry_before_cut = start;
      cuts.tail = collection_end(text, cuts.starts.back(), cuts.column, cuts.sequence);
      return cuts;
    }
    if (!is_empty(text, line) && line.indent < cuts.column) break;
    if (start == 0) break;
    end = start - 1;
  }
  cuts.starts.resize(1);
  return cuts;
}

}  // namespace vesk::py
