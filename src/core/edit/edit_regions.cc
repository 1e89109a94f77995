#include "core/edit/edit_regions.h"

#include <algorithm>
#include <iterator>
#include <variant>

#include <boost/container/small_vector.hpp>

#include "core/edit/neighbour_lines.h"
#include "core/edit/repeated_key.h"
#include "core/emit/emitter.h"
#include "core/source/explicit_keys.h"
#include "core/tree/forward_aliases.h"

namespace vesk {
namespace {

// A block collection, written below its key: an empty one too ("k:\n  []"),
// which has no line of its own for a comment.
bool is_open_block(const Node& node) {
  if (const Mapping* m = node.as_mapping()) return !m->flow_style();
  if (const Sequence* s = node.as_sequence()) return !s->flow_style;
  return false;
}

bool has_standalone_comment(const Node& node) {
  if (const Alias* a = node.as_alias()) return a->lead.has_value();
  const NodeMeta* meta = node.meta();
  return meta != nullptr && meta->comment() && meta->comment()->standalone;
}

// The comment after the node on its line stays: it is no line above.
void drop_standalone_comment(Node& node) {
  if (Alias* a = node.as_alias()) {
    a->lead.reset();
  } else if (has_standalone_comment(node)) {
    std::optional<Comment> trailing = node.meta()->comment()->trailing;
    node.meta()->comment() = std::move(trailing);
  }
}

// Whether the comment lines from `start` open their document: nothing but
// a byte-order mark, blank lines, directives and the document's "---" line
// comes before them. Such a block speaks of the whole file (a licence, what
// the file is for), not of the entry below it.
bool opens_document(std::string_view text, uint64_t start) {
  std::string_view before = text.substr(0, start);
  if (before.starts_with("\xEF\xBB\xBF")) before.remove_prefix(3);
  // The lines before `start`, last first; `before` ends with a line break.
  while (!before.empty()) {
    before.remove_suffix(1);
    const size_t cut = before.find_last_of('\n');
    const size_t from = cut == std::string_view::npos ? 0 : cut + 1;
    const std::string_view line = before.substr(from);
    const size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos) {
      const std::string_view content = line.substr(first);
      return content.starts_with("---") || content.starts_with('%');
    }
    before = before.substr(0, from);
  }
  return true;
}

// `end` moved past the lines that continue a node whose range leaves them
// out (aliases carry no range, so a collection's range ends before its
// trailing aliases, or before those of an item or entry an edit just set):
// lines indented past `column`, and, after an entry's key at `column`, dash
// lines there (a sequence written at its key's column), and when the key
// was written after "?" (`explicit_key`), its value's ":" line.
uint64_t past_trailing_aliases(uint64_t end, uint64_t column, bool entry, bool explicit_key,
                               bool aliases_last, const EditSource& src) {
  const uint64_t length = src.text.size();
  // Comment and blank lines belong to the node only when a line of it
  // follows them, which only an alias that ends it can write there: other
  // nodes are not read past them (a long comment block after a collection
  // is not read by every edit of it).
  uint64_t line = end;
  while (line < length) {
    uint64_t p = line;
    while (p < length && src.text[p] == ' ') ++p;
    if (p < length && (src.text[p] == '\n' || src.text[p] == '\r' || src.text[p] == '#')) {
      if (!aliases_last) break;
      line = line_end_of(*src.lines, p, length);
      continue;
    }
    if (p >= length) break;
    const uint64_t indent = p - line;
    const bool dash = src.text[p] == '-' &&
                      (p + 1 >= length || src.text[p + 1] == ' ' || src.text[p + 1] == '\t' ||
                       src.text[p + 1] == '\n' || src.text[p + 1] == '\r');
    // After a key written with "?", its value's ":" line at the entry's
    // column continues the entry ("? a" then ": *x"); after any other key
    // it is an entry of its own, with an empty key (": x"), which new
    // entries after the mapping's last still go after.
    const bool value_line = explicit_key && indent == column && is_value_indicator(src.text, p);
    if (indent < column || (indent == column && !(dash && entry) && !value_line)) break;
    if (indent == column && src.text.substr(p, 3) == "---") break;
    end = line = line_end_of(*src.lines, p, length);
  }
  return end;
}

}  // namespace

uint64_t past_alias_value(const EditSource& src, uint64_t end, uint64_t column) {
  return past_trailing_aliases(end, column, false, false, true, src);
}

namespace {

// Whether the text of `node` ends with an alias, which has no range: the
// last item or entry value of a block collection, all the way down.
bool ends_with_alias(const Node& node) {
  return last_written_node(node).kind() == NodeKind::Alias;
}

}  // namespace

bool holds_rewritten_holder(const EditSource& src, uint64_t line, uint64_t anchor,
                            uint64_t key_end) {
  if (src.pieces == nullptr) return false;
  const PieceList& pieces = *src.pieces;
  for (auto it = pieces.first_starting_at(line); it != pieces.end() && piece_start(*it) == line;
       ++it) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
    if (ins != nullptr && ins->start < ins->end && ins->rewritten &&
        ins->rewritten->start <= anchor && ins->rewritten->end > key_end) {
      return true;
    }
  }
  return false;
}

uint64_t past_rewritten_value(const EditSource& src, uint64_t line, uint64_t anchor,
                              uint64_t end, std::optional<SourceRange>* replaced) {
  if (src.pieces == nullptr) return end;
  const PieceList& pieces = *src.pieces;
  for (auto it = pieces.first_starting_at(line); it != pieces.end() && piece_start(*it) == line;
       ++it) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
    if (ins != nullptr && ins->start < ins->end && ins->rewritten &&
        ins->rewritten->start > anchor) {
      end = std::max(end, ins->end);
      if (replaced != nullptr) *replaced = ins->rewritten;
    }
  }
  return end;
}

bool written_as_alias(const Node& value) {
  if (value.kind() == NodeKind::Alias) return true;
  const NodeMeta* meta = value.meta();
  return meta != nullptr && !meta->source_range && meta->anchor();
}

bool spans_other_entries(const Node& key, const Node& value, const EditSource& src) {
  const OptionalSourceRange vr = range_of(value);
  // (A value without an anchor is not read as an alias, and its mapping's
  // lines are not read.)
  if (written_as_alias(value)) return rangeless_value_repeated_later(key, value, src);
  const OptionalSourceRange kr = range_of(key);
  if (kr == nullptr || vr == nullptr || vr->start <= kr->end) return false;
  const uint64_t column = entry_column(src.text, *src.lines, kr->start);
  for (uint64_t line = line_end_of(*src.lines, kr->start, src.text.size());
       line < vr->start && line < src.text.size();
       line = line_end_of(*src.lines, line, src.text.size())) {
    uint64_t p = line;
    while (p < src.text.size() && src.text[p] == ' ') ++p;
    if (p - line != column || p >= src.text.size()) continue;
    // The ":" of the entry's own value, after a key written with "?".
    if (is_value_indicator(src.text, p)) continue;
    // Properties on the line stand before an entry's key ("&a k: 1"), or
    // before the value's node below its key.
    while (p < src.text.size() && (src.text[p] == '&' || src.text[p] == '!')) {
      while (p < src.text.size() && src.text[p] != ' ' && src.text[p] != '\n' &&
             src.text[p] != '\r') {
        ++p;
      }
      while (p < src.text.size() && src.text[p] == ' ') ++p;
    }
    if (p >= src.text.size()) continue;
    const char c = src.text[p];
    if (c == '#' || c == '\n' || c == '\r' || c == '-' || c == '|' || c == '>' || c == '[' ||
        c == '{') {
      continue;
    }
    return true;
  }
  return false;
}

bool is_unedited(const EditSource& src, uint64_t start, uint64_t end) {
  return src.pieces != nullptr && bytes_unedited(*src.pieces, start, end);
}

bool inside_rewritten_node(const EditSource& src, const SourceRange& own) {
  return src.pieces != nullptr && rewritten_with_enclosing_node(*src.pieces, own);
}

uint64_t line_start_in_pieces(const EditSource& src, uint64_t at) {
  const uint64_t line = line_start_of(*src.lines, at);
  if (src.pieces == nullptr || at == line) return line;
  // An item lifted onto the line above (the bytes from that line's end up
  // to its dash removed) continues that line from its dash, and so does
  // what stands after the dash on its first line (the first key of a
  // mapping item).
  if (line > 0 && byte_removed(*src.pieces, line - 1)) {
    uint64_t kept = line;
    while (kept < at && byte_removed(*src.pieces, kept)) ++kept;
    if (kept > line) return kept;
  }
  uint64_t start = line;
  for (auto it = src.pieces->first_starting_at(line + 1);
       it != src.pieces->end() && piece_start(*it) <= at; ++it) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
    if (ins != nullptr && ins->start == ins->end && ins->indent_after > 0) start = ins->start;
  }
  return start;
}

uint64_t line_indent_in_pieces(const EditSource& src, uint64_t at) {
  const uint64_t start = line_start_in_pieces(src, at);
  if (start == line_start_of(*src.lines, at)) return line_indent_at(*src.lines, at, src.text);
  return column_of(*src.lines, start);
}

OptionalSourceRange range_of(const Node& node) {
  if (const Alias* alias = node.as_alias()) {
    return alias->key_range;
  }
  const NodeMeta* meta = node.meta();
  return meta != nullptr ? meta->source_range : OptionalSourceRange();
}

// An item's text without the comment lines above it, which stay in the
// source (the loader attached them to the item, or to its first key when
// the item is written from its dash line).
bool onto_dash_line(std::string& lines, uint64_t column) {
  if (lines.size() <= column || lines.find_first_not_of(' ') != column || lines.back() != '\n') {
    return false;
  }
  lines.erase(0, column);
  return true;
}

Result<std::string, EmitError> render_item_text(const Node& item, uint64_t column,
                                                size_t depth, const BlockStyle& style,
                                                const SpliceNeighbours& around,
                                                const AnchorsBefore* before) {
  const Mapping* m = item.as_mapping();
  const bool first_key_comment = m != nullptr && !m->pairs.empty() &&
                                 has_standalone_comment(*m->pairs.begin().key());
  if (!has_standalone_comment(item) && !first_key_comment) {
    return render_sequence_item(item, column, depth, style, around, before);
  }
  Node copy = clone_node(item);
  drop_standalone_comment(copy);
  if (first_key_comment) {
    // Keys cannot change in place: the first entry is rebuilt.
    Mapping& cm = *copy.as_mapping();
    MappingPairs pairs;
    pairs.reserve(cm.pairs.size());
    bool first = true;
    for (auto it = cm.pairs.begin(); it != cm.pairs.end(); ++it) {
      Node key = clone_node(*it.key());
      if (first) drop_standalone_comment(key);
      first = false;
      pairs.emplace(std::move(key), std::move(it.value()));
    }
    cm.pairs = std::move(pairs);
  }
  return render_sequence_item(copy, column, depth, style, around, before);
}

// An entry's text without the comment lines above its key; a trailing
// comment of the key stays on the key's line also when the value does.
Result<std::string, EmitError> render_entry_text(const Node& key, Node& value, uint64_t column,
                                                 size_t depth, const BlockStyle& style,
                                                 const SpliceNeighbours& around,
                                                 const AnchorsBefore* before) {
  Node k = clone_node(key);
  drop_standalone_comment(k);
  NodeMeta* key_meta = k.meta();
  NodeMeta* value_meta = value.meta();
  const bool move_comment = key_meta != nullptr && key_meta->comment() && value_meta != nullptr &&
                            !value_meta->comment() && !is_open_block(value);
  if (move_comment) {
    value_meta->comment() = std::move(key_meta->comment());
    key_meta->comment().reset();
  }
  // A block collection's comment on its own first line (the key's) stays
  // there, not after its last entry.
  std::optional<Comment> lifted;
  if (key_meta != nullptr && !key_meta->comment() && value_meta != nullptr &&
      is_open_block(value) && value_meta->comment() && !value_meta->comment()->standalone) {
    lifted = value_meta->comment();
    key_meta->comment() = std::move(value_meta->comment());
    value_meta->comment().reset();
  }
  auto text = render_mapping_entry(k, value, column, depth, style, around, before);
  if (move_comment) value_meta->comment().reset();
  if (lifted) value_meta->comment() = std::move(lifted);
  return text;
}


std::optional<uint64_t> dash_of(const EditSource& src, const Node& item) {
  return item_dash(src.text, *src.lines, item);
}

// How far a collection's nested collections and items stand from it shows
// in its first few children that have any; a long collection without them
// is not searched to its end (an edit costs the same whatever its size).
namespace {

// The dash of the first item of the block sequence `sequence`. An alias
// item has no range to find it by ("steps:" then "- *checkout"), nor has a
// node an edit set; the sequence's own range then begins at it.
std::optional<uint64_t> first_dash_of(const EditSource& src, const Node& sequence) {
  const Sequence* s = sequence.as_sequence();
  if (s == nullptr || s->items.empty()) return std::nullopt;
  if (std::optional<uint64_t> dash = dash_of(src, s->items.front())) return dash;
  const OptionalSourceRange r = range_of(sequence);
  if (r == nullptr || r->start >= src.text.size() || src.text[r->start] != '-') return std::nullopt;
  return r->start;
}

// Which steps style_within has found so far.
struct StepsSeen {
  bool mapping = false;
  bool sequence = false;
};

// The steps the entries of the block mapping `m` show: how far right of
// its keys a block mapping value's keys stand, and a block sequence
// value's dashes.
void learn_steps(const Mapping& m, const EditSource& src, BlockStyle& style, StepsSeen& seen) {
  constexpr size_t kLookedAt = 16;
  std::optional<uint64_t> column;
  size_t looked = 0;
  for (const auto& pair : m.pairs) {
    const PairKey key = key_of(pair);
    const Node& value = pair.second;
    if (++looked > kLookedAt || (seen.mapping && seen.sequence)) break;
    const OptionalSourceRange kr = range_of(*key);
    if (kr == nullptr) continue;
    if (!column) column = entry_column(src.text, *src.lines, kr->start);
    if (const Mapping* inner = value.as_mapping();
        !seen.mapping && inner != nullptr && !inner->flow_style() && !inner->pairs.empty()) {
      if (const OptionalSourceRange ir = range_of(*inner->pairs.begin().key())) {
        const uint64_t c = entry_column(src.text, *src.lines, ir->start);
        if (c > *column && line_start_of(*src.lines, ir->start) != line_start_of(*src.lines, kr->start)) {
          style.mapping_indent = c - *column;
          seen.mapping = true;
        }
      }
    } else if (const Sequence* inner = value.as_sequence();
               !seen.sequence && inner != nullptr && !inner->flow_style &&
               !inner->items.empty()) {
      if (const std::optional<uint64_t> dash = first_dash_of(src, value)) {
        const uint64_t c = column_of(*src.lines, *dash);
        if (c >= *column) {
          style.sequence_indent = c - *column;
          seen.sequence = true;
        }
      }
    }
  }
}

}  // namespace

BlockStyle style_within(const Node& collection, const EditSource& src) {
  constexpr size_t kLookedAt = 16;
  // Collections below `collection` read for the steps its own entries do
  // not show: new text often holds a nested collection of the kind a
  // deeper one shows ("steps:" then "- run:" two levels down).
  constexpr size_t kCollectionsLooked = 32;
  BlockStyle style = src.style;
  if (const Sequence* s = collection.as_sequence(); s != nullptr && !s->flow_style) {
    // The gap after the siblings' dashes: a mapping item's if one shows it,
    // else the one the scalar items share (when they differ, none).
    size_t scalar_gap = 0;  // none yet: a gap is at least one column
    bool scalar_gaps_differ = false;
    size_t looked = 0;
    for (const Node& item : s->items) {
      if (++looked > kLookedAt) break;
      if (item.kind() == NodeKind::Alias) continue;
      const std::optional<uint64_t> dash = dash_of(src, item);
      if (!dash) continue;
      const std::optional<size_t> gap = item_content_gap(src.text, *src.lines, item, *dash);
      if (!gap) continue;
      if (const Mapping* m = item.as_mapping(); m != nullptr && !m->flow_style()) {
        style.item_indent = *gap;
        scalar_gap = 0;
        break;
      }
      if (scalar_gap != 0 && scalar_gap != *gap) scalar_gaps_differ = true;
      scalar_gap = *gap;
    }
    if (scalar_gap != 0 && !scalar_gaps_differ) style.item_indent = scalar_gap;
  }
  // The nearest collections first: the collection's own entries, then
  // those of its children, and so on.
  StepsSeen seen;
  boost::container::small_vector<const Node*, kCollectionsLooked> queue{&collection};
  auto enqueue = [&](const Node& node) {
    if (queue.size() < kCollectionsLooked &&
        (node.as_mapping() != nullptr || node.as_sequence() != nullptr)) {
      queue.push_back(&node);
    }
  };
  for (size_t next = 0; next < queue.size() && !(seen.mapping && seen.sequence); ++next) {
    const Node* node = queue[next];
    if (const Mapping* m = node->as_mapping(); m != nullptr && !m->flow_style()) {
      learn_steps(*m, src, style, seen);
      size_t looked = 0;
      for (const auto& pair : m->pairs) {
        if (++looked > kLookedAt || queue.size() == kCollectionsLooked) break;
        enqueue(pair.second);
      }
    } else if (const Sequence* q = node->as_sequence(); q != nullptr && !q->flow_style) {
      size_t looked = 0;
      for (const Node& item : q->items) {
        if (++looked > kLookedAt || queue.size() == kCollectionsLooked) break;
        enqueue(item);
      }
    }
  }
  return style;
}

// The region of stack[t] (an entry value of the mapping stack[t-1] under
// `key`, or an item of the sequence stack[t-1]): the lines from its key or
// dash through its last line.
Region plan_region(std::span<Node* const> stack, size_t t, const Node* key,
                   const EditSource& src) {
  Region r;
  const Node& node = *stack[t];
  const OptionalSourceRange anchor_range = key != nullptr ? range_of(*key) : range_of(node);
  if (anchor_range == nullptr || t == 0) return r;
  uint64_t anchor = key != nullptr ? entry_start(src.text, *src.lines, anchor_range->start)
                                    : start_before_properties(src.text, *src.lines,
                                                              anchor_range->start);
  uint64_t last = anchor_range->end;
  if (key != nullptr && node.kind() != NodeKind::Alias) {
    if (const OptionalSourceRange vr = range_of(node)) {
      last = std::max(last, past_empty_value(src.text, vr->start, vr->end));
    }
  }
  if (key == nullptr) {
    const std::optional<uint64_t> dash = dash_of(src, node);
    if (!dash) return r;
    // Comment lines between the dash and the item's first line would be
    // inside the region, while the item's text is rendered without the
    // comments the loader attached to it.
    if (line_end_of(*src.lines, *dash, src.text.size()) <
        line_start_of(*src.lines, anchor_range->start)) {
      return r;
    }
    anchor = *dash;
  }
  if (inside_rewritten_node(src, key != nullptr ? SourceRange{anchor_range->start,
                                                               anchor_range->end}
                                                : SourceRange{anchor, anchor + 1})) {
    return r;
  }
  const uint64_t column = column_of(*src.lines, anchor);
  const uint64_t line = line_start_of(*src.lines, anchor);
  r.start = line_start_in_pieces(src, anchor);
  r.end = region_end_of(*src.lines, last, src.text);
  r.column = column;
  r.style = style_within(*stack[t - 1], src);
  // On a line an earlier edit broke in front of an item, the new text
  // starts there, after the indentation that edit's text owes.
  r.mid_line = r.start != line;
  if (r.mid_line || line_indent_at(*src.lines, anchor, src.text) < column) {
    r.prefix = src.text.substr(r.start, line + column - r.start);
  }
  if (r.end <= r.start) r.end = line_end_of(*src.lines, r.start, src.text.size());
  // A value with a range of its own already holds its ":" line.
  const bool value_line_left = key != nullptr && src.text[anchor] == '?' &&
                               (node.kind() == NodeKind::Alias || range_of(node) == nullptr);
  // An alias value has no range: its text may stand on a line of its own
  // below the key, after comment lines.
  r.end = past_trailing_aliases(r.end, column, key != nullptr, value_line_left,
                                node.kind() == NodeKind::Alias ||
                                    (range_of(node) != nullptr && ends_with_alias(node)),
                                src);
  if (key != nullptr && range_of(node) == nullptr) {
    r.end = past_rewritten_value(src, r.start, anchor, r.end, &r.replaced);
  }
  r.spliceable = r.end > r.start && (key == nullptr || !spans_other_entries(*key, node, src)) &&
                 !(key != nullptr && holds_rewritten_holder(src, r.start, anchor,
                                                            anchor_range->end));
  if (r.spliceable) r.around = neighbours_of(src, line, r.end, r.column);
  return r;
}

// The range of the node a re-render of stack[t] rewrites.
std::optional<SourceRange> rewritten_range(std::span<Node* const> stack, size_t t) {
  const OptionalSourceRange r = range_of(*stack[t]);
  if (r == nullptr) return std::nullopt;
  return *r;
}

// The key of stack[t] when it is a mapping value reached by a key segment.
PairKey key_at(std::span<Node* const> stack, std::span<const PathSegment> path, size_t t) {
  if (t == 0) return PairKey();
  const std::string* text = std::get_if<std::string>(&path[t - 1]);
  const Mapping* m = stack[t - 1]->as_mapping();
  if (text == nullptr || m == nullptr) return PairKey();
  auto it = find_entry_by_text(*m, *text);
  return it == m->pairs.end() ? PairKey() : it.key();
}

// The new text of a region, rendered from the tree as it is now. `fits` is
// cleared when the text cannot take the region's dash prefix (it starts
// with a comment line).
Result<std::string, EmitError> render_region(std::span<Node* const> stack,
                                             std::span<const PathSegment> path, size_t t,
                                             const Region& r, bool& fits) {
  const PairKey held_key = key_at(stack, path, t);
  const Node* key = held_key.get();
  // Copies a merge key hoisted into the node may hold aliases of anchors
  // written after them.
  std::optional<Node> expanded = expand_forward_aliases(*stack[0], *stack[t]);
  Node& node = expanded ? *expanded : *stack[t];
  // The "<<" entries inside go back as the text wrote them, naming the
  // anchors written before the region.
  std::optional<AnchorsBefore> before;
  if (holds_merge_record(*stack[t])) before = anchors_before(*stack[0], stack.first(t + 1));
  const AnchorsBefore* anchors = before ? &*before : nullptr;
  auto text = key != nullptr
                  ? render_entry_text(*key, node, r.column, t - 1, r.style, r.around, anchors)
                  : render_item_text(node, r.column, t - 1, r.style, r.around, anchors);
  if (!text || (r.prefix.empty() && !r.mid_line)) return text;
  std::string& out = text.value();
  const bool indented = out.size() > r.column &&
                        out.find_first_not_of(' ') == r.column && out[r.column] != '#';
  if (!indented) {
    fits = false;
    return text;
  }
  out.replace(0, r.column, r.prefix);
  return text;
}


uint64_t new_lines_at(const EditSource& src, uint64_t position, uint64_t column) {
  if (position != src.text.size() || position == 0) return position;
  const uint64_t line = line_start_of(*src.lines, position);
  if (line == position) return position;
  for (uint64_t p = line; p < position; ++p) {
    if (src.text[p] != ' ') return position;
  }
  return last_blank_line_is_body(src, line, column) ? position : line;
}

Insertion plan_insertion(const Node& node, const EditSource* src) {
  Insertion ins;
  const OptionalSourceRange r = range_of(node);
  const Mapping* m = node.as_mapping();
  if (src == nullptr || r == nullptr || m == nullptr || m->flow_style()) return ins;
  uint64_t end = r->end;
  std::optional<uint64_t> key_column;
  // Keys written in the text stand in text order; those without a range
  // (added by edits, brought in by merge keys) are passed over. Only the
  // first and the last written key matter, so a large mapping is not walked.
  const MappingPairs& pairs = m->pairs;
  for (const auto& pair : pairs) {
    const PairKey key = key_of(pair);
    if (const OptionalSourceRange kr = range_of(*key)) {
      key_column = entry_column(src->text, *src->lines, kr->start);
      break;
    }
  }
  // The mapping's range holds the keys its text wrote; its last pair is
  // looked at all the same, but not the pairs before keys that edits
  // appended (they have no range), so that a mapping that took many new
  // keys is not walked for each further one.
  if (!pairs.empty()) {
    if (const OptionalSourceRange kr = range_of(*std::prev(pairs.end()).key())) {
      end = std::max(end, kr->end);
    }
  }
  ins.column = key_column ? *key_column : column_of(*src->lines, r->start);
  // The comment lines indented past the keys that follow the last entry
  // close its value's block: the new entry goes after them.
  ins.position = new_lines_at(
      *src,
      past_deeper_comments(
          *src,
          past_trailing_aliases(region_end_of(*src->lines, end, src->text), ins.column, true,
                                true, ends_with_alias(node), *src),
          ins.column),
      ins.column);
  ins.owner = *r;
  ins.style = style_within(node, *src);
  // New entries at one offset go in the order they were added, so what
  // follows this one is the text's own lines.
  EditSource bytes = *src;
  bytes.pieces = nullptr;
  ins.around = neighbours_of(bytes, ins.position, ins.position, ins.column);
  ins.around.after_block_scalar = false;
  ins.spliceable = true;
  return ins;
}


uint64_t own_comment_lines_start(const EditSource& src, uint64_t line, uint64_t column) {
  const uint64_t start = extend_over_comment_lines(*src.lines, line, src.text, column);
  if (start < line && opens_document(src.text, start)) return line;
  // Lines of a block scalar's body above it read like comments; they stay.
  if (start < line && line_in_block_scalar_body(src, start, column)) return line;
  return start;
}

namespace {

// Whether the line [line, end) holds nothing but blanks.
bool blank_line(std::string_view text, uint64_t line, uint64_t end) {
  for (uint64_t p = line; p < end; ++p) {
    if (text[p] != ' ' && text[p] != '\t' && text[p] != '\r' && text[p] != '\n') return false;
  }
  return true;
}

// The lines [start, end) of a removed entry or item, with the blank lines
// around them that would otherwise double up. Files set their entries
// apart by blank lines; taking one out must leave its neighbours as far
// apart as any two were, not twice as far ('a: 1\n\nb: 2\n\nc: 3\n' without
// b is 'a: 1\n\nc: 3\n'), and must not leave blank lines at the top or the
// bottom of the text that no entry follows or precedes. Only bytes no
// earlier edit touched are taken, and only blank lines no scalar can hold:
// those after the removal (a block scalar above that keeps its line breaks
// would gain them anyway), and those above it when nothing but blank lines
// follows, below a line no block scalar's body goes on from.
std::pair<uint64_t, uint64_t> with_blank_lines_around(const EditSource& src, uint64_t start,
                                                      uint64_t end, uint64_t column) {
  const std::string_view text = src.text;
  const LineIndex& lines = *src.lines;
  if (src.pieces == nullptr || start >= text.size() || end == 0) return {start, end};
  const uint64_t through = end_after_blank_lines(text, end);
  if (through == end && end < text.size()) return {start, end};
  const uint64_t first_line = lines.front();
  bool blank_above = false;
  bool opens_text = start <= first_line;
  uint64_t above = start;
  if (!opens_text) {
    above = line_start_of(lines, start - 1);
    blank_above = blank_line(text, above, start);
    // A document's "---" line starts its content as the text's start does.
    opens_text = !blank_above && text.substr(above, 3) == "---" &&
                 (above + 3 == start || text[above + 3] == ' ' || text[above + 3] == '\r' ||
                  text[above + 3] == '\n');
  }
  if (!blank_above && !opens_text) return {start, end};
  // The line above and the blank lines below stand as written, and no
  // earlier edit put text at either edge of the removal.
  if (!is_unedited(src, above, start + 1) || !is_unedited(src, end - 1, through)) {
    return {start, end};
  }
  if (through < text.size() || opens_text) return {start, through};
  if (!blank_above) return {start, through};
  // Nothing follows: the blank lines above go instead, down to the last
  // line with content, when that line is no block scalar's header or body.
  const auto at_end = src.pieces->first_starting_at(text.size());
  if (at_end != src.pieces->end()) return {start, through};
  uint64_t blank_start = above;
  while (blank_start > first_line) {
    const uint64_t line = line_start_of(lines, blank_start - 1);
    if (!blank_line(text, line, blank_start)) break;
    blank_start = line;
  }
  if (blank_start <= first_line) return {start, through};
  const uint64_t content = line_start_of(lines, blank_start - 1);
  uint64_t indent = content;
  while (indent < blank_start && text[indent] == ' ') ++indent;
  if (indent - content > column || block_scalar_header(text, content, blank_start) ||
      after_kept_block_scalar(src, blank_start, column) ||
      !is_unedited(src, content, start + 1)) {
    return {start, through};
  }
  return {blank_start, through};
}

}  // namespace

// The region of the entry or item at stack[t], widened over the comment
// lines directly above it.
std::optional<std::pair<uint64_t, uint64_t>> deletion_span(uint64_t first, uint64_t last,
                                                           uint64_t column,
                                                           const EditSource& src) {
  const uint64_t line = line_start_in_pieces(src, first);
  // A line that also holds an enclosing item's dash cannot lose its entry
  // alone.
  if (line_indent_in_pieces(src, first) < column) return std::nullopt;
  // On a line an earlier edit broke in front of it, nothing but that
  // edit's text stands above it there.
  const uint64_t start = line == line_start_of(*src.lines, first)
                             ? own_comment_lines_start(src, line, column)
                             : line;
  uint64_t end = region_end_of(*src.lines, std::max(last, first + 1), src.text);
  if (end <= line) end = line_end_of(*src.lines, line, src.text.size());
  return with_blank_lines_around(src, start, past_deeper_comments(src, end, column), column);
}

uint64_t past_joined_blank_lines(const EditSource& src, uint64_t end) {
  if (src.pieces == nullptr) return end_after_blank_lines(src.text, end);
  return joined_blank_lines_end(*src.pieces, src.text, end);
}

uint64_t past_deeper_comments(const EditSource& src, uint64_t end, uint64_t column) {
  for (uint64_t at = end; at < src.text.size();) {
    const uint64_t next = line_end_of(*src.lines, at, src.text.size());
    const std::string_view text = src.text.substr(at, next - at);
    const size_t indent = text.find_first_not_of(' ');
    if (indent == std::string_view::npos || text[indent] == '\n' || text[indent] == '\r') {
      at = next;
      continue;
    }
    if (text[indent] != '#' || indent <= column) break;
    at = next;
    end = next;
  }
  return end;
}

}  // namespace vesk
