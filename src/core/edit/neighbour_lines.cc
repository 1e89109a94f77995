#include "core/edit/neighbour_lines.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

namespace vesk {
namespace {

bool ends_line(char c) { return c == '\n' || c == '\r'; }

// The start of the line that ends at `end` (a line start, or the text's
// end) in `text`, or none at the text's start.
std::optional<uint64_t> line_before(std::string_view text, uint64_t end) {
  if (end == 0) return std::nullopt;
  uint64_t p = end - 1;  // the line break of the line before
  if (p > 0 && text[p] == '\n' && text[p - 1] == '\r') --p;
  while (p > 0 && !ends_line(text[p - 1])) --p;
  return p;
}

// The end of the line's content (before its line break).
uint64_t content_end(std::string_view text, uint64_t line) {
  uint64_t p = line;
  while (p < text.size() && !ends_line(text[p])) ++p;
  return p;
}

struct OpenScalar {
  bool open = false;
  bool keeps = false;
  // The least indentation of the body's lines with content read (none:
  // the body holds none), and whether blank lines stand between them, or
  // the header, and the place read from.
  std::optional<uint64_t> body_indent;
  bool blank_lines = false;
};

// Reads the lines of `text` before `start` back to the first one at or
// left of `column`. `floor`: where the bytes that still stand as the
// joined text has them begin; reading further is not possible.
std::optional<OpenScalar> open_scalar_before(std::string_view text, uint64_t start,
                                             uint64_t column, uint64_t floor) {
  constexpr uint64_t kNone = static_cast<uint64_t>(-1);
  uint64_t least = kNone;  // the least indentation of the lines read
  uint64_t below = kNone;  // that of the line read last
  bool blank_lines = false;
  for (std::optional<uint64_t> line = line_before(text, start); line;
       line = line_before(text, *line)) {
    if (*line < floor) return std::nullopt;
    const uint64_t end = content_end(text, *line);
    uint64_t p = *line;
    while (p < end && text[p] == ' ') ++p;
    if (p == end) {  // blank: of the body, or after it
      blank_lines = true;
      continue;
    }
    const uint64_t indent = p - *line;
    if (least == kNone || indent < least) {
      if (std::optional<BlockScalarHeader> header = block_scalar_header(text, *line, end)) {
        // Its body runs on to `start` unless a line read was left of where
        // the body stands (a comment line that ended it).
        OpenScalar out;
        out.open = below == kNone || least >= below;
        out.keeps = header->keeps;
        // An indentation indicator counts from the header line's own
        // indentation (that of the collection the scalar is in).
        if (header->indentation != 0) {
          out.body_indent = indent + header->indentation;
        } else if (least != kNone) {
          out.body_indent = least;
        }
        out.blank_lines = blank_lines;
        return out;
      }
    }
    if (indent <= column) return OpenScalar{};
    least = std::min(least, indent);
    below = indent;
  }
  return OpenScalar{};
}

// The blank lines from the start of `text` and the first other line, when
// it is a comment line.
void read_lines_after(std::string_view text, SpliceNeighbours& out) {
  uint64_t line = 0;
  while (line < text.size()) {
    const uint64_t end = content_end(text, line);
    uint64_t p = line;
    while (p < end && text[p] == ' ') ++p;
    if (p < end) {
      if (text[p] == '#') out.comment_column = p - line;
      return;
    }
    out.blank_width = std::max<size_t>(out.blank_width.value_or(0), end - line);
    if (end >= text.size()) return;
    line = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

// Appends to `out` the bytes of `bytes` through the end of its first line
// that holds more than spaces; true when there was one.
bool take_through_first_content_line(std::string_view bytes, std::string& out) {
  const size_t content = bytes.find_first_not_of(" \r\n");
  if (content == std::string_view::npos) {
    out.append(bytes);
    return false;
  }
  const size_t end = bytes.find('\n', content);
  out.append(bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1));
  return true;
}

// The joined text from `end` on, as far as read_lines_after reads it: the
// blank lines there and the first other line, read through the texts
// earlier edits put at or after `end` (a removal puts none: the lines after
// it follow) and the bytes kept between them. New lines put into a
// collection written within [start, end) (items appended at its end) go
// with the lines written in their place, so they are not read.
std::string joined_text_after(const EditSource& src, uint64_t start, uint64_t end) {
  std::string out;
  const PieceList& pieces = *src.pieces;
  auto it = pieces.first_starting_at(end);
  if (it != pieces.begin()) {
    auto before = it;
    --before;
    if (const KeptPiece* kept = std::get_if<KeptPiece>(&*before); kept && kept->end > end) {
      if (take_through_first_content_line(src.text.substr(end, kept->end - end), out)) {
        return out;
      }
    }
  }
  for (; it != pieces.end(); ++it) {
    std::string_view bytes;
    if (const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it)) {
      if (ins->start == ins->end && ins->owner && start <= ins->owner->start &&
          ins->owner->end <= end) {
        continue;
      }
      bytes = ins->text;
    } else {
      const KeptPiece& kept = std::get<KeptPiece>(*it);
      bytes = src.text.substr(kept.start, kept.end - kept.start);
    }
    if (take_through_first_content_line(bytes, out)) break;
  }
  return out;
}

// Where the lines that stand right above `line` in the joined text end in
// the splice text, given the kept piece before it: its end when an earlier
// edit removed the bytes from there to `line` (the lines before them come
// to stand above it). Its start when that end starts no line: the search
// then reads no line it cannot place.
uint64_t kept_lines_end(std::string_view text, const KeptPiece& kept, uint64_t line) {
  if (kept.end >= line) return line;
  if (kept.end > 0 && text[kept.end - 1] != '\n') return kept.start;
  return kept.end;
}

// The block scalar open above the unedited line at `line` for an entry or
// item at `column`, read from the bytes that still stand as the text has
// them; none when an edit wrote the lines right above it (they end in no
// open body) or the search would have to read past those bytes.
std::optional<OpenScalar> open_scalar_above(const EditSource& src, uint64_t line,
                                            uint64_t column) {
  uint64_t floor = 0;
  uint64_t above = line;
  if (src.pieces != nullptr) {
    auto it = src.pieces->first_starting_at(line);
    if (it != src.pieces->begin()) {
      --it;
      if (std::holds_alternative<InsertedPiece>(*it)) return std::nullopt;
      floor = std::get<KeptPiece>(*it).start;
      above = kept_lines_end(src.text, std::get<KeptPiece>(*it), line);
    }
  }
  std::optional<OpenScalar> before = open_scalar_before(src.text, above, column, floor);
  if (!before || !before->open) return std::nullopt;
  return before;
}

}  // namespace

bool last_blank_line_is_body(const EditSource& src, uint64_t line, uint64_t column) {
  const std::optional<OpenScalar> before = open_scalar_above(src, line, column);
  if (!before) return false;
  if (before->body_indent) return src.text.size() - line > *before->body_indent;
  // A body of blank lines alone: the loader counts the last line as one of
  // them only when it is the first below the header.
  return before->keeps && !before->blank_lines;
}

bool line_in_block_scalar_body(const EditSource& src, uint64_t line, uint64_t column) {
  const std::optional<OpenScalar> before = open_scalar_above(src, line, column);
  if (!before) return false;
  uint64_t p = line;
  while (p < src.text.size() && src.text[p] == ' ') ++p;
  const uint64_t indent = p - line;
  return before->body_indent ? indent >= *before->body_indent : indent > column;
}

std::optional<BlockScalarHeader> block_scalar_header(std::string_view text, uint64_t line,
                                                     uint64_t line_end) {
  for (uint64_t p = line; p < line_end; ++p) {
    if (text[p] != '|' && text[p] != '>') continue;
    if (p > line && text[p - 1] != ' ') continue;
    uint64_t q = p + 1;
    BlockScalarHeader header;
    while (q < line_end && (text[q] == '+' || text[q] == '-' || (text[q] >= '1' && text[q] <= '9'))) {
      header.keeps = header.keeps || text[q] == '+';
      if (text[q] >= '1' && text[q] <= '9') header.indentation = static_cast<uint64_t>(text[q] - '0');
      ++q;
    }
    if (q < line_end && text[q] != ' ') continue;
    while (q < line_end && text[q] == ' ') ++q;
    if (q >= line_end || text[q] == '#') return header;
  }
  return std::nullopt;
}

SpliceNeighbours neighbours_of(const EditSource& src, uint64_t start, uint64_t end,
                               uint64_t column) {
  SpliceNeighbours out;
  out.source_text = src.text;
  // The bytes before `start` that stand unedited begin where the piece
  // that ends there begins; text an earlier edit put in place of lines
  // ending there is read as it is.
  uint64_t floor = 0;
  uint64_t above = start;
  std::optional<OpenScalar> before;
  if (src.pieces != nullptr) {
    const PieceList& pieces = *src.pieces;
    auto it = pieces.first_starting_at(start);
    if (it != pieces.begin()) {
      --it;
      if (const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it)) {
        if (ins->start < ins->end && ins->end == start) {
          before = open_scalar_before(ins->text, ins->text.size(), column, 0);
          if (!before) before = OpenScalar{};
        } else {
          floor = start;
        }
      } else {
        floor = std::get<KeptPiece>(*it).start;
        above = kept_lines_end(src.text, std::get<KeptPiece>(*it), start);
      }
    }
  }
  if (!before) before = open_scalar_before(src.text, above, column, floor);
  if (!before) {
    before.emplace();
    before->open = true;
  }
  out.after_block_scalar = before->open;
  out.after_kept_line_breaks = before->open && before->keeps;
  // After `end`: the lines as the pieces join them.
  if (src.pieces != nullptr) {
    read_lines_after(joined_text_after(src, start, std::min<uint64_t>(end, src.text.size())),
                     out);
  } else {
    read_lines_after(src.text.substr(std::min<uint64_t>(end, src.text.size())), out);
  }
  return out;
}

}  // namespace vesk
