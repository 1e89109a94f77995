#include "core/source/root_region.h"

#include <algorithm>
#include <optional>

#include "core/source/block_layout.h"

namespace vesk {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A block collection with entries starts its own line: "--- a: 1" or
// "--- - x" do not read back as the collection. Its properties, written
// first on a line of their own, may follow the marker.
bool needs_own_line(const Node& root) {
  const NodeMeta* meta = root.meta();
  if (meta != nullptr && (meta->anchor() || meta->tag())) return false;
  if (const Mapping* mapping = root.as_mapping()) {
    return !mapping->flow_style() && !mapping->pairs.empty();
  }
  if (const Sequence* sequence = root.as_sequence()) {
    return !sequence->flow_style && !sequence->items.empty();
  }
  return false;
}

// Whether the line [start, end) holds nothing but blanks and a comment.
bool is_comment_or_blank_line(std::string_view text, uint64_t start, uint64_t end) {
  while (start < end && (is_blank(text[start]) || text[start] == '\r' || text[start] == '\n')) {
    ++start;
  }
  return start == end || text[start] == '#';
}

// Whether the line at `start` ends a document or begins the next: "---"
// or "..." alone or before a blank, or a directive.
bool is_document_boundary(std::string_view text, uint64_t start) {
  const std::string_view line = text.substr(start, 4);
  if (line.starts_with('%')) return true;
  if (!line.starts_with("---") && !line.starts_with("...")) return false;
  return line.size() == 3 || is_blank(line[3]) || line[3] == '\r' || line[3] == '\n';
}

// Where the properties of a root that begins its line stand on the line
// above ("--- !!set" or "&base" above the first key): the first of them,
// or none when that line ends in something else.
std::optional<uint64_t> properties_above(std::string_view text, const LineIndex& lines,
                                         uint64_t line) {
  // Comment lines may stand between the properties and the node.
  while (line != lines.front()) {
    const uint64_t above = line_start_of(lines, line - 1);
    if (!is_comment_or_blank_line(text, above, line) || is_document_boundary(text, above)) break;
    line = above;
  }
  if (line == lines.front()) return std::nullopt;
  const uint64_t above = line_start_of(lines, line - 1);
  uint64_t end = line;
  // A comment after the properties ("--- !t  # c") neither hides them nor
  // holds any: "--- # &a" has none.
  for (uint64_t at = above; at < line; ++at) {
    if (text[at] == '#' && (at == above || is_blank(text[at - 1]))) {
      end = at;
      break;
    }
  }
  while (end > above && (is_blank(text[end - 1]) || text[end - 1] == '\n' ||
                         text[end - 1] == '\r')) {
    --end;
  }
  std::optional<uint64_t> first;
  for (;;) {
    uint64_t token = end;
    while (token > above && !is_blank(text[token - 1])) --token;
    if (token == end || (text[token] != '&' && text[token] != '!')) break;
    first = token;
    end = token;
    while (end > above && is_blank(text[end - 1])) --end;
  }
  return first;
}

// The header of a block scalar whose body begins at `begin`, a line start:
// "|" or ">" with its indicators, last on the line above (a comment may
// follow it). A root literal may write its body from column 0, where its
// range begins below the header.
std::optional<uint64_t> block_header_above(std::string_view text, const LineIndex& lines,
                                           uint64_t begin) {
  if (begin == lines.front() || line_start_of(lines, begin) != begin) return std::nullopt;
  const uint64_t above = line_start_of(lines, begin - 1);
  std::string_view line = text.substr(above, begin - above);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || is_blank(line[i - 1]))) {
      line = line.substr(0, i);
      break;
    }
  }
  while (!line.empty() && (is_blank(line.back()) || line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  size_t token = line.size();
  while (token > 0 && !is_blank(line[token - 1])) --token;
  const std::string_view header = line.substr(token);
  if (header.empty() || (header[0] != '|' && header[0] != '>')) return std::nullopt;
  if (header.substr(1).find_first_not_of("+-0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return above + token;
}

}  // namespace

RootRegion root_region(std::string_view text, const LineIndex& lines, const SourceRange& root,
                       bool has_properties) {
  RootRegion region;
  const uint64_t length = text.size();
  uint64_t begin = std::min<uint64_t>(root.start, length);
  if (const std::optional<uint64_t> header = block_header_above(text, lines, begin)) {
    begin = *header;
  }
  if (has_properties && start_before_properties(text, lines, begin) == begin &&
      text.substr(line_start_of(lines, begin), begin - line_start_of(lines, begin))
              .find_first_not_of(' ') == std::string_view::npos) {
    if (std::optional<uint64_t> first = properties_above(text, lines, line_start_of(lines, begin))) {
      begin = *first;
    }
  }
  region.start = line_start_of(lines, begin);
  region.end = std::max(region_end_of(lines, std::min<uint64_t>(root.end, length), text),
                        line_end_of(lines, begin, length));
  // Content after the range is the root's too: aliases at its end carry no
  // range of their own, so a collection's range ends before them.
  for (uint64_t line = region.end; line < length;) {
    if (is_document_boundary(text, line)) break;
    const uint64_t next = line_end_of(lines, line, length);
    if (!is_comment_or_blank_line(text, line, next)) region.end = next;
    line = next;
  }
  uint64_t before = start_before_properties(text, lines, begin);
  while (before > region.start && is_blank(text[before - 1])) --before;
  if (before > region.start) region.marker = text.substr(region.start, before - region.start);
  const uint64_t first_line_end = line_end_of(lines, region.start, length);
  region.crlf = first_line_end >= 2 && text[first_line_end - 1] == '\n' &&
                text[first_line_end - 2] == '\r';
  if (!region.marker.empty() && std::min<uint64_t>(root.start, length) >= first_line_end) {
    for (uint64_t at = before; at < first_line_end; ++at) {
      if (text[at] != '#' || !is_blank(text[at - 1])) continue;
      uint64_t from = at;
      while (from > before && is_blank(text[from - 1])) --from;
      uint64_t to = first_line_end;
      while (to > at && (text[to - 1] == '\n' || text[to - 1] == '\r')) --to;
      region.marker_comment = text.substr(from, to - from);
      break;
    }
  }
  return region;
}

std::string root_region_text(const RootRegion& region, std::string emitted, const Node& root) {
  if (region.marker.empty()) return emitted;
  std::string text(region.marker);
  text += region.marker_comment;
  if (needs_own_line(root) || !region.marker_comment.empty()) {
    text += region.crlf ? "\r\n" : "\n";
  } else {
    text += ' ';
  }
  text += emitted;
  return text;
}

}  // namespace vesk
