#include "core/edit/repeated_key.h"

#include <algorithm>
#include <string_view>

#include "core/edit/neighbour_lines.h"
#include "core/edit/source_regions.h"
#include "core/source/block_layout.h"
#include "core/source/explicit_keys.h"
#include "core/source/line_index.h"

namespace vesk {
namespace {

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// Past the last byte of the line at `line` that is not a space or its line
// break.
uint64_t content_end_of_line(const EditSource& src, uint64_t line) {
  uint64_t end = line_end_of(*src.lines, line, src.text.size());
  while (end > line && (is_line_break(src.text[end - 1]) || src.text[end - 1] == ' ' ||
                        src.text[end - 1] == '\t')) {
    --end;
  }
  return end;
}

// Whether `p` holds a block sequence's dash ("- a", "-" alone).
bool is_dash(std::string_view text, uint64_t p) {
  return text[p] == '-' &&
         (p + 1 >= text.size() || text[p + 1] == ' ' || text[p + 1] == '\t' ||
          is_line_break(text[p + 1]));
}

// The first byte after the properties ("&a ", "!t ") that open an entry at
// `p`.
uint64_t past_properties(std::string_view text, uint64_t p) {
  while (p < text.size() && (text[p] == '&' || text[p] == '!')) {
    while (p < text.size() && text[p] != ' ' && !is_line_break(text[p])) ++p;
    while (p < text.size() && text[p] == ' ') ++p;
  }
  return p;
}

// The text of the key written at `p` and its end, when it is one the line
// shows plainly: a plain key ending at ": ", or a quoted one without
// escapes. None for anything else (an escape, a flow key, no colon).
struct WrittenKey {
  std::string_view text;
  uint64_t end = 0;
};

std::optional<WrittenKey> written_key_at(std::string_view text, uint64_t p) {
  const uint64_t size = text.size();
  if (p >= size) return std::nullopt;
  const char quote = text[p];
  uint64_t end = 0;
  std::string_view key;
  if (quote == '"' || quote == '\'') {
    uint64_t q = p + 1;
    while (q < size && text[q] != quote && !is_line_break(text[q])) {
      if (quote == '"' && text[q] == '\\') return std::nullopt;
      ++q;
    }
    if (q >= size || text[q] != quote) return std::nullopt;
    if (quote == '\'' && q + 1 < size && text[q + 1] == '\'') return std::nullopt;
    key = text.substr(p + 1, q - p - 1);
    end = q + 1;
  } else {
    if (quote == '[' || quote == '{' || quote == '*') return std::nullopt;
    uint64_t q = p;
    while (q < size && !is_line_break(text[q])) {
      if (text[q] == ':' && (q + 1 >= size || text[q + 1] == ' ' || is_line_break(text[q + 1]))) {
        break;
      }
      if (text[q] == '#' && q > p && text[q - 1] == ' ') return std::nullopt;
      ++q;
    }
    end = q;
    while (end > p && text[end - 1] == ' ') --end;
    key = text.substr(p, end - p);
  }
  uint64_t colon = end;
  while (colon < size && text[colon] == ' ') ++colon;
  if (colon >= size || text[colon] != ':') return std::nullopt;
  if (colon + 1 < size && text[colon + 1] != ' ' && !is_line_break(text[colon + 1])) {
    return std::nullopt;
  }
  return WrittenKey{key, end};
}

// Whether the line from `p` to its end holds a block scalar header that
// keeps its final line breaks ("|+", ">2+", "|+  # c").
bool keeps_line_breaks(std::string_view text, uint64_t p, uint64_t end) {
  for (; p < end; ++p) {
    if (text[p] != '|' && text[p] != '>') continue;
    if (p > 0 && text[p - 1] != ' ' && text[p - 1] != '-' && text[p - 1] != ':') continue;
    uint64_t q = p + 1;
    bool keep = false;
    while (q < end && (text[q] == '+' || text[q] == '-' || (text[q] >= '1' && text[q] <= '9'))) {
      keep = keep || text[q] == '+';
      ++q;
    }
    while (q < end && text[q] == ' ') ++q;
    if (keep && (q >= end || is_line_break(text[q]) || text[q] == '#')) return true;
  }
  return false;
}

// The text of the key written after the "?" at `p`, on its line or alone
// on the next line with content, without its properties, its quotes (when
// it is a quoted key without escapes) or a comment after it; none when it
// is written over several lines or is a collection.
std::optional<SourceRange> explicit_key_text(const EditSource& src, uint64_t p) {
  const std::string_view text = src.text;
  const uint64_t size = text.size();
  uint64_t k = p + 1;
  while (k < size && text[k] == ' ') ++k;
  if (k >= size || is_line_break(text[k]) || text[k] == '#') {
    k = size;
    for (uint64_t line = line_end_of(*src.lines, p, size); line < size;
         line = line_end_of(*src.lines, line, size)) {
      uint64_t q = line;
      while (q < size && text[q] == ' ') ++q;
      if (q < size && !is_line_break(text[q]) && text[q] != '#') {
        k = q;
        break;
      }
    }
  }
  k = past_properties(text, k);
  if (k >= size || text[k] == '[' || text[k] == '{' || text[k] == '*' || text[k] == '|' ||
      text[k] == '>') {
    return std::nullopt;
  }
  uint64_t e = k;
  while (e < size && !is_line_break(text[e]) && !(text[e] == '#' && e > k && text[e - 1] == ' ')) {
    ++e;
  }
  while (e > k && text[e - 1] == ' ') --e;
  if (e - k >= 2 && (text[k] == '"' || text[k] == '\'') && text[e - 1] == text[k]) {
    const std::string_view inner = text.substr(k + 1, e - k - 2);
    if (inner.find(text[k]) != std::string_view::npos ||
        inner.find('\\') != std::string_view::npos) {
      return std::nullopt;
    }
    return SourceRange{k + 1, e - 1};
  }
  return SourceRange{k, e};
}

}  // namespace

bool after_kept_block_scalar(const EditSource& src, uint64_t start, uint64_t column) {
  const std::string_view text = src.text;
  uint64_t line = start;
  while (line > src.lines->front()) {
    line = line_start_of(*src.lines, line - 1);
    const uint64_t end = line_end_of(*src.lines, line, text.size());
    uint64_t p = line;
    while (p < end && text[p] == ' ') ++p;
    if (p >= end || is_line_break(text[p])) continue;
    if (keeps_line_breaks(text, p, end)) return true;
    if (p - line <= column) return false;
  }
  return false;
}

bool rangeless_value_repeated_later(const Node& key, const Node& value, const EditSource& src) {
  const Scalar* scalar = key.as_scalar();
  const OptionalSourceRange kr = range_of(key);
  const bool alias = value.kind() == NodeKind::Alias;
  if ((!alias && range_of(value) != nullptr) || scalar == nullptr || kr == nullptr) return false;
  const std::string_view text = src.text;
  const uint64_t size = text.size();
  const LineIndex& lines = *src.lines;
  // A key written after "?" is its own text; its entry starts at the "?".
  const std::optional<WrittenKey> first = written_key_at(text, kr->start);
  const std::string_view name = first ? first->text : scalar->value.view();
  if (name != scalar->value.view()) return false;
  const uint64_t column = column_of(lines, entry_start(text, lines, kr->start));
  // The mapping's lines after the key's: it ends at a line left of its
  // column (or a document's marker).
  for (uint64_t line = line_end_of(lines, kr->start, size); line < size;
       line = line_end_of(lines, line, size)) {
    uint64_t p = line;
    while (p < size && text[p] == ' ') ++p;
    if (p >= size || is_line_break(text[p]) || text[p] == '#') continue;
    const uint64_t indent = p - line;
    if (indent < column) return false;
    if (indent > column || is_dash(text, p)) continue;
    if (column == 0 && (text.substr(p, 3) == "---" || text.substr(p, 3) == "...")) return false;
    if (text[p] == '?') {
      const std::optional<SourceRange> later = explicit_key_text(src, p);
      if (later && text.substr(later->start, later->end - later->start) == name &&
          (alias || src.pieces == nullptr || bytes_unedited(*src.pieces, p, later->end))) {
        return true;
      }
      continue;
    }
    const std::optional<WrittenKey> written = written_key_at(text, past_properties(text, p));
    if (written && written->text == name &&
        (alias || src.pieces == nullptr || bytes_unedited(*src.pieces, p, written->end))) {
      return true;
    }
  }
  return false;
}

std::optional<std::vector<KeyPlace>> repeated_key_places(const Node& key, const Node& value,
                                                         const EditSource& src) {
  const Scalar* scalar = key.as_scalar();
  const OptionalSourceRange kr = range_of(key);
  const OptionalSourceRange vr = value.kind() != NodeKind::Alias ? range_of(value) : nullptr;
  if (scalar == nullptr || kr == nullptr || vr == nullptr || vr->start <= kr->end) {
    return std::nullopt;
  }
  if (!spans_other_entries(key, value, src)) return std::nullopt;
  const std::string_view text = src.text;
  const uint64_t size = text.size();
  const LineIndex& lines = *src.lines;
  const std::string_view name = scalar->value.view();
  const std::optional<WrittenKey> first = written_key_at(text, kr->start);
  if (!first || first->text != name) return std::nullopt;
  const uint64_t entry = start_before_properties(text, lines, kr->start);
  // Places are found as keys followed by ":", which a key written after "?"
  // is not (at the first place as at the later ones).
  if (entry_start(text, lines, kr->start) != entry) return std::nullopt;
  const uint64_t column = column_of(lines, entry);
  std::vector<KeyPlace> places;
  places.push_back(KeyPlace{entry, kr->start, first->end,
                            content_end_of_line(src, line_start_of(lines, kr->start)),
                            std::nullopt});
  // The place whose entry the lines being read continue; none inside an
  // entry of another key.
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t open = 0;
  const uint64_t value_line = line_start_of(lines, vr->start);
  for (uint64_t line = line_end_of(lines, kr->start, size); line <= value_line && line < size;
       line = line_end_of(lines, line, size)) {
    uint64_t p = line;
    while (p < size && text[p] == ' ') ++p;
    if (p >= size || is_line_break(text[p]) || text[p] == '#') continue;
    const uint64_t indent = p - line;
    if (indent < column) return std::nullopt;
    if (indent > column || is_dash(text, p)) {
      if (open != kNone) places[open].last = content_end_of_line(src, line);
      continue;
    }
    // An entry at the mapping's column.
    if (text[p] == '?' || text[p] == ':' || text[p] == '\t') return std::nullopt;
    if (column == 0 && (text.substr(p, 3) == "---" || text.substr(p, 3) == "...")) {
      return std::nullopt;
    }
    if (open != kNone) places[open].next = p;
    const uint64_t k = past_properties(text, p);
    const std::optional<WrittenKey> written = written_key_at(text, k);
    if (!written) return std::nullopt;
    if (written->text != name) {
      open = kNone;
      continue;
    }
    places.push_back(KeyPlace{p, k, written->end, content_end_of_line(src, line), std::nullopt});
    open = places.size() - 1;
  }
  // The last place is the one whose value the tree holds.
  if (open != places.size() - 1 || places.size() < 2) return std::nullopt;
  places.back().last = std::max(places.back().last, vr->end);
  return places;
}

std::optional<std::vector<SpliceEdit::Delete>> later_places_removed(
    const std::vector<KeyPlace>& places, const std::optional<SourceRange>& value_range,
    const EditSource& src, bool comments_go) {
  std::vector<SpliceEdit::Delete> out;
  for (size_t i = 1; i < places.size(); ++i) {
    const KeyPlace& place = places[i];
    auto span = deletion_span(place.entry, place.last, column_of(*src.lines, place.entry), src);
    if (!span) return std::nullopt;
    if (!comments_go) span->first = std::max(span->first, line_start_of(*src.lines, place.entry));
    // The spans of adjacent places must not overlap (a comment line above
    // one is below the other).
    if (!out.empty() && span->first < out.back().end) span->first = out.back().end;
    if (after_kept_block_scalar(src, span->first, column_of(*src.lines, place.entry))) {
      span->second = past_joined_blank_lines(src, span->second);
    }
    const bool last = i + 1 == places.size();
    out.push_back(SpliceEdit::Delete{
        span->first, span->second,
        last && value_range ? *value_range : SourceRange{span->first, span->first}});
  }
  return out;
}

std::optional<Region> first_place_region(const std::vector<KeyPlace>& places,
                                         const Node& mapping, const EditSource& src) {
  const KeyPlace& first = places.front();
  Region r;
  if (inside_rewritten_node(src, SourceRange{first.key, first.key_end})) return std::nullopt;
  r.column = column_of(*src.lines, first.entry);
  r.start = line_start_of(*src.lines, first.entry);
  r.end = region_end_of(*src.lines, std::max(first.last, first.entry + 1), src.text);
  if (r.end <= r.start) r.end = line_end_of(*src.lines, r.start, src.text.size());
  r.end = past_deeper_comments(src, r.end, r.column);
  r.style = style_within(mapping, src);
  if (line_indent_at(*src.lines, first.entry, src.text) < r.column) {
    r.prefix = src.text.substr(r.start, r.column);
  }
  r.spliceable = r.end > r.start;
  if (!r.spliceable) return std::nullopt;
  r.around = neighbours_of(src, r.start, r.end, r.column);
  return r;
}

EntryLines plan_entry_lines(std::span<Node* const> stack, size_t t, const Node* key,
                            const EditSource& src) {
  EntryLines out;
  out.region = plan_region(stack, t, key, src);
  if (out.region.spliceable || key == nullptr || t == 0) return out;
  const std::optional<std::vector<KeyPlace>> places = repeated_key_places(*key, *stack[t], src);
  if (!places) return out;
  std::optional<Region> first = first_place_region(*places, *stack[t - 1], src);
  std::optional<std::vector<SpliceEdit::Delete>> later =
      later_places_removed(*places, *range_of(*stack[t]), src, false);
  if (!first || !later) return out;
  // The later places start no earlier than the first place's lines end.
  for (SpliceEdit::Delete& part : *later) part.start = std::max(part.start, first->end);
  out.region = *first;
  out.later = std::move(*later);
  return out;
}

SpliceEdit entry_lines_change(EntryLines lines, std::string text,
                              std::optional<SourceRange> node, bool spliceable) {
  const Region& r = lines.region;
  if (!node) node = r.replaced;
  if (lines.later.empty()) {
    return SpliceEdit{SpliceEdit::Replace{std::move(text), r.start, r.end, node}, spliceable};
  }
  SpliceEdit::Several several;
  several.parts.reserve(lines.later.size() + 1);
  several.parts.push_back(SpliceEdit::Replace{std::move(text), r.start, r.end, node});
  for (SpliceEdit::Delete& part : lines.later) several.parts.push_back(part);
  return SpliceEdit{std::move(several), spliceable};
}

}  // namespace vesk
