#include "core/source/block_layout.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "core/source/explicit_keys.h"

namespace vesk {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_block_collection(const Node& node) {
  if (const Mapping* m = node.as_mapping()) return !m->flow_style();
  if (const Sequence* s = node.as_sequence()) return !s->flow_style;
  return false;
}

// For an alias, where it is written as a key (none elsewhere).
OptionalSourceRange range_of(const Node& node) {
  if (const Alias* alias = node.as_alias()) {
    return alias->key_range;
  }
  const NodeMeta* meta = node.meta();
  return meta != nullptr ? meta->source_range : OptionalSourceRange();
}

// The end of the line at `p`'s content: its line break ("\n" or "\r\n") or
// the text's end.
bool at_line_end(std::string_view text, uint64_t p) {
  return p >= text.size() || text[p] == '\n' || (text[p] == '\r' && p + 1 < text.size() &&
                                                 text[p + 1] == '\n');
}

// The start of the line holding `offset`. The keys and dashes read here
// stand near their line's start, and the bytes before them are read
// anyway: looking back for the line feed costs less than a lookup in the
// index of a large text, which the layout check would make for every
// entry of the document. Far from the line's start, the index.
uint64_t nearby_line_start(std::string_view text, const LineIndex& lines, uint64_t offset) {
  constexpr uint64_t kLookBack = 128;
  const uint64_t floor = offset > kLookBack ? offset - kLookBack : 0;
  for (uint64_t p = std::min<uint64_t>(offset, text.size()); p > floor; --p) {
    if (text[p - 1] == '\n') return p;
  }
  // The first line (which may start after a byte-order mark), or a long one.
  return line_start_of(lines, offset);
}

// The dash before a node (with its properties) that begins at `begin`.
std::optional<uint64_t> dash_before(std::string_view text, const LineIndex& lines,
                                    uint64_t begin) {
  const uint64_t line = nearby_line_start(text, lines, begin);
  uint64_t p = start_before_properties(text, lines, begin);
  // An empty node begins after the comment on its dash's line ("- # x -"):
  // the dash stands before the comment.
  for (uint64_t q = line; q < p; ++q) {
    if (text[q] == '#' && (q == line || is_blank(text[q - 1]))) {
      p = q;
      break;
    }
  }
  // A tab may separate the dash from its item ("-\tx"), as it may any two
  // tokens on a line.
  while (p > line && is_blank(text[p - 1])) --p;
  if (p > line) {
    const uint64_t dash = p - 1;
    if (text[dash] == '-' && (dash == line || is_blank(text[dash - 1]))) return dash;
    return std::nullopt;
  }
  // The node begins its line: the dash stands on a line above, alone with
  // the node's properties or a comment ("- &base", "-  # note"), blank
  // lines and comment lines (the node's own) at most between them.
  uint64_t above = line;
  uint64_t dash = line;
  for (;;) {
    if (above == lines.front()) return std::nullopt;
    const uint64_t end = above;
    above = line_start_of(lines, above - 1);
    dash = above;
    while (dash < end && text[dash] == ' ') ++dash;
    if (dash < end && (text[dash] == '#' || at_line_end(text, dash))) continue;
    break;
  }
  if (dash >= line || text[dash] != '-') return std::nullopt;
  uint64_t q = dash + 1;
  if (!at_line_end(text, q) && !is_blank(text[q])) return std::nullopt;
  // The dashes of the items that hold it may stand before its own ("- -"
  // then the item's lines): its dash is the last of them.
  for (uint64_t r = q; !at_line_end(text, r) && is_blank(text[r]);) {
    ++r;
    if (r < text.size() && text[r] == '-' &&
        (at_line_end(text, r + 1) || is_blank(text[r + 1]))) {
      dash = r;
      q = r = r + 1;
    }
  }
  while (!at_line_end(text, q)) {
    const char c = text[q];
    if (is_blank(c)) {
      ++q;
    } else if (c == '#' && is_blank(text[q - 1])) {
      break;
    } else if ((c == '&' || c == '!') && is_blank(text[q - 1])) {
      while (!at_line_end(text, q) && !is_blank(text[q])) ++q;
    } else {
      return std::nullopt;
    }
  }
  return dash;
}

// Whether the text before an entry's first property or key on its line can
// stand there: spaces, and for the first entry of a mapping written on a
// dash line, the dashes of the items that hold it ("- a: 1", "- - a: 1"),
// or on the ":" line of an explicit entry whose value it begins ("? k" then
// ": a: 1").
bool entry_prefix_fits(std::string_view text, uint64_t line, uint64_t start, bool first) {
  for (uint64_t p = line; p < start; ++p) {
    if (text[p] == ' ') continue;
    if (first && (text[p] == '-' || text[p] == ':') && p + 1 < start && text[p + 1] == ' ') {
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

uint64_t start_before_properties(std::string_view text, const LineIndex& lines,
                                 uint64_t offset) {
  const uint64_t line = nearby_line_start(text, lines, offset);
  uint64_t start = offset;
  for (;;) {
    uint64_t q = start;
    while (q > line && is_blank(text[q - 1])) --q;
    if (q == start) break;  // properties stand apart from what follows them
    uint64_t token = q;
    while (token > line && !is_blank(text[token - 1])) --token;
    if (token == q || (text[token] != '&' && text[token] != '!')) break;
    start = token;
  }
  return start;
}

uint64_t entry_column(std::string_view text, const LineIndex& lines, uint64_t key_start) {
  return column_of(lines, entry_start(text, lines, key_start));
}

std::optional<uint64_t> item_dash(std::string_view text, const LineIndex& lines,
                                  const Node& item) {
  const OptionalSourceRange range = range_of(item);
  if (range == nullptr) return std::nullopt;
  const Sequence* nested = item.as_sequence();
  if (nested == nullptr || nested->flow_style || nested->items.empty()) {
    return dash_before(text, lines, range->start);
  }
  // A sequence item that is itself a block sequence may have its range begin
  // after its own first dash ("- - a"): where it begins is the dash of its
  // first item, found from the innermost such item outwards. Only items on
  // the item's first line count: once an edit removed the first of them,
  // the next stands on a line of its own, and the range's start is still
  // the removed one's dash.
  const uint64_t first_line = line_start_of(lines, range->start);
  std::vector<const Node*> chain{&item};
  for (;;) {
    const Sequence* s = chain.back()->as_sequence();
    if (s == nullptr || s->flow_style || s->items.empty()) break;
    const OptionalSourceRange front = range_of(s->items.front());
    if (front == nullptr) return std::nullopt;
    if (line_start_of(lines, front->start) != first_line) break;
    chain.push_back(&s->items.front());
  }
  uint64_t begin = range_of(*chain.back())->start;
  for (size_t i = chain.size(); i-- > 0;) {
    const std::optional<uint64_t> dash = dash_before(text, lines, begin);
    if (!dash) return std::nullopt;
    begin = *dash;
  }
  return begin;
}

std::optional<size_t> item_content_gap(std::string_view text, const LineIndex& lines,
                                       const Node& item, uint64_t dash) {
  uint64_t start = 0;
  if (const Mapping* m = item.as_mapping(); m != nullptr && !m->flow_style()) {
    if (m->pairs.empty()) return std::nullopt;
    const OptionalSourceRange kr = range_of(*m->pairs.begin().key());
    if (kr == nullptr) return std::nullopt;
    start = entry_start(text, lines, kr->start);
  } else if (const Sequence* s = item.as_sequence(); s != nullptr && !s->flow_style) {
    return std::nullopt;
  } else {
    // A null item has no text to measure to (only a comment may follow
    // its dash), and an alias's range is its name's.
    if (item.kind() == NodeKind::Null || item.kind() == NodeKind::Alias) return std::nullopt;
    const OptionalSourceRange r = range_of(item);
    if (r == nullptr || r->end == r->start) return std::nullopt;
    start = start_before_properties(text, lines, r->start);
  }
  if (start <= dash || line_start_of(lines, start) != line_start_of(lines, dash)) {
    return std::nullopt;
  }
  return start - dash;
}

namespace {

// The column of a block collection's children and whether those looked at
// stand in it: the first written child gives the column, and every child
// checked must stand there with nothing before it on its line but spaces
// (and, for a mapping's first entry, the dashes of the items that hold it).
class ColumnCheck {
 public:
  ColumnCheck(std::string_view text, const LineIndex& lines) : text_(text), lines_(lines) {}

  // The entry under `key` (with a range); `first` when it is the mapping's
  // first written entry.
  bool entry_fits(const Node& key, bool first) {
    // A block sequence as a key ("?" then "- a" lines) has its range begin
    // after its first dash, so the entry's column cannot be read from it.
    if (const Sequence* ks = key.as_sequence();
        ks != nullptr && !ks->flow_style && !ks->items.empty()) {
      return false;
    }
    const uint64_t start = entry_start(text_, lines_, range_of(key)->start);
    const uint64_t line = nearby_line_start(text_, lines_, start);
    if (!entry_prefix_fits(text_, line, start, first)) return false;
    return stands_at(start - line);
  }

  // A sequence item with a range. Its dash is not always found once edits
  // changed what the item holds (a nested sequence's dash is found from its
  // first item's): then the item shows no column, and an edit of the item
  // itself finds no lines of its own to rewrite.
  bool item_fits(const Node& item) {
    const std::optional<uint64_t> dash = item_dash(text_, lines_, item);
    return !dash || stands_at(*dash - nearby_line_start(text_, lines_, *dash));
  }

 private:
  bool stands_at(uint64_t col) {
    if (!column_) column_ = col;
    return col == *column_;
  }

  std::string_view text_;
  const LineIndex& lines_;
  std::optional<uint64_t> column_;
};

// How many children from either end the check passes over to find the
// first and last written ones (merge copies and entries edits added have no
// range): enough for any real file, and an edit never walks a long
// collection.
constexpr size_t kSearchedAtEnds = 64;

}  // namespace

bool children_stand_in_column(const Node& collection, std::span<const size_t> positions,
                              std::string_view text, const LineIndex& lines) {
  ColumnCheck check(text, lines);
  if (const Mapping* m = collection.as_mapping(); m != nullptr && !m->flow_style()) {
    const MappingPairs& pairs = m->pairs;
    size_t first = pairs.size();
    for (size_t i = 0; i < pairs.size() && i < kSearchedAtEnds; ++i) {
      if (range_of(*(pairs.begin() + static_cast<std::ptrdiff_t>(i)).key()) != nullptr) {
        first = i;
        break;
      }
    }
    auto fits = [&](size_t i) {
      if (i >= pairs.size()) return true;
      const PairKey key = (pairs.begin() + static_cast<std::ptrdiff_t>(i)).key();
      return range_of(*key) == nullptr || check.entry_fits(*key, i == first);
    };
    if (!fits(first)) return false;
    for (size_t i = pairs.size(); i-- > 0 && pairs.size() - i <= kSearchedAtEnds;) {
      if (range_of(*(pairs.begin() + static_cast<std::ptrdiff_t>(i)).key()) != nullptr) {
        if (!fits(i)) return false;
        break;
      }
    }
    return std::all_of(positions.begin(), positions.end(), fits);
  }
  if (const Sequence* s = collection.as_sequence(); s != nullptr && !s->flow_style) {
    const auto& items = s->items;
    // An alias item is written on its dash line, with nothing inside it;
    // an item an edit set or added has no lines of its own yet.
    auto written = [&](size_t i) {
      return items[i].kind() != NodeKind::Alias && range_of(items[i]) != nullptr;
    };
    auto fits = [&](size_t i) { return i >= items.size() || !written(i) || check.item_fits(items[i]); };
    for (size_t i = 0; i < items.size() && i < kSearchedAtEnds; ++i) {
      if (written(i)) {
        if (!fits(i)) return false;
        break;
      }
    }
    for (size_t i = items.size(); i-- > 0 && items.size() - i <= kSearchedAtEnds;) {
      if (written(i)) {
        if (!fits(i)) return false;
        break;
      }
    }
    return std::all_of(positions.begin(), positions.end(), fits);
  }
  return true;
}

BlockStyle first_block_style(const Node& root, std::string_view text, const LineIndex& lines) {
  // The first few children of the first few collections show the style; a
  // large document is not read to its end for it.
  constexpr size_t kChildrenLooked = 16;
  constexpr size_t kCollectionsLooked = 64;
  std::optional<size_t> mapping_indent, sequence_indent, item_indent, scalar_item_indent;
  bool scalar_gaps_differ = false;
  // A block collection to look at, with the column of the key it is the
  // value of (none for the root and for items). Nodes nest without bound;
  // the walk keeps its own stack, children pushed in reverse so the first
  // collections of the text are met first.
  struct Pending {
    const Node* node;
    std::optional<uint64_t> key_column;
  };
  std::vector<Pending> stack{{&root, std::nullopt}};
  std::vector<Pending> children;
  for (size_t looked = 0; !stack.empty() && looked < kCollectionsLooked; ++looked) {
    if (mapping_indent && sequence_indent && item_indent) break;
    const Pending current = stack.back();
    stack.pop_back();
    children.clear();
    std::optional<uint64_t> column;
    if (const Mapping* m = current.node->as_mapping()) {
      if (m->flow_style()) continue;
      size_t seen = 0;
      for (const auto& pair : m->pairs) {
        const PairKey key = key_of(pair);
        const Node& value = pair.second;
        if (seen++ == kChildrenLooked) break;
        const OptionalSourceRange kr = range_of(*key);
        if (kr == nullptr) continue;
        const uint64_t start = entry_start(text, lines, kr->start);
        const uint64_t col = start - nearby_line_start(text, lines, start);
        if (!column) column = col;
        if (is_block_collection(value)) children.push_back({&value, col});
      }
      if (column && current.key_column && !mapping_indent && *column > *current.key_column) {
        mapping_indent = *column - *current.key_column;
      }
    } else if (const Sequence* s = current.node->as_sequence()) {
      if (s->flow_style) continue;
      size_t seen = 0;
      for (const Node& item : s->items) {
        if (seen++ == kChildrenLooked) break;
        // An alias item is written on its dash line; nothing inside it.
        if (item.kind() == NodeKind::Alias || range_of(item) == nullptr) continue;
        const std::optional<uint64_t> dash = item_dash(text, lines, item);
        if (!dash) continue;
        const uint64_t col = *dash - nearby_line_start(text, lines, *dash);
        if (!column) column = col;
        // A mapping item's gap decides; the scalar items' count only when
        // the text shows no mapping item on its dash line, and they agree.
        if (!item_indent) {
          const std::optional<size_t> gap = item_content_gap(text, lines, item, *dash);
          const Mapping* m = item.as_mapping();
          if (gap && m != nullptr && !m->flow_style()) {
            item_indent = gap;
          } else if (gap && !scalar_item_indent) {
            scalar_item_indent = gap;
          } else if (gap && *gap != *scalar_item_indent) {
            scalar_gaps_differ = true;
          }
        }
        if (is_block_collection(item)) children.push_back({&item, std::nullopt});
      }
      if (column && current.key_column && !sequence_indent && *column >= *current.key_column) {
        sequence_indent = *column - *current.key_column;
      }
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  BlockStyle style;
  if (mapping_indent) style.mapping_indent = *mapping_indent;
  style.sequence_indent = sequence_indent.value_or(style.mapping_indent);
  if (!item_indent && !scalar_gaps_differ) item_indent = scalar_item_indent;
  if (item_indent) style.item_indent = *item_indent;
  return style;
}

void end_lines_with_crlf(std::string& text) {
  size_t feeds = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++feeds;
  }
  if (feeds == 0) return;
  std::string out;
  out.reserve(text.size() + feeds);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  text = std::move(out);
}

std::string with_line_ends_of(std::string_view old_text, std::string text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const size_t first_break = old_text.find('\n');
  if (first_break != std::string_view::npos && first_break > 0 &&
      old_text[first_break - 1] == '\r') {
    end_lines_with_crlf(text);
  }
  if (old_text.starts_with(kByteOrderMark) && !text.starts_with(kByteOrderMark)) {
    text.insert(0, kByteOrderMark);
  }
  return text;
}

std::optional<TextLayout> learn_text_layout(const Node& root, std::string_view text,
                                            const LineIndex& lines, const TextFacts* facts) {
  TextLayout layout;
  const TextFacts read = facts != nullptr ? TextFacts{} : read_text_facts(text);
  if (facts == nullptr) facts = &read;
  // Lines are found by their line feeds; a carriage return must end a line.
  if (facts->lone_carriage_return) return std::nullopt;
  layout.crlf = facts->crlf;
  layout.style = first_block_style(root, text, lines);
  return layout;
}

}  // namespace vesk
