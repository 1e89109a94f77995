#include "core/edit/flow_entries.h"

#include <algorithm>

#include "core/edit/unranged_entries.h"

namespace vesk {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_break(char c) { return c == '\n' || c == '\r'; }

bool has_properties(const Node& node) {
  const NodeMeta* meta = node.meta();
  return meta != nullptr && (meta->anchor() || meta->tag());
}

// Where the node at `offset` begins with the properties written before it
// on its line inside a flow collection ("[&a x, !t y]").
uint64_t start_before_flow_properties(std::string_view text, uint64_t offset) {
  uint64_t start = offset;
  for (;;) {
    uint64_t q = start;
    while (q > 0 && is_blank(text[q - 1])) --q;
    if (q == start) break;
    uint64_t token = q;
    while (token > 0 && !is_blank(text[token - 1]) && !is_break(text[token - 1]) &&
           text[token - 1] != ',' && text[token - 1] != '[' && text[token - 1] != '{') {
      --token;
    }
    if (token == q || (text[token] != '&' && text[token] != '!')) break;
    start = token;
  }
  return start;
}

// Whether the text before `start` (blanks aside) opens the collection,
// ends a separator or ends a line: nothing ("?", a property on an earlier
// line) belongs to the entry there.
bool preceded_plainly(std::string_view text, uint64_t start) {
  uint64_t q = start;
  while (q > 0 && is_blank(text[q - 1])) --q;
  if (q == 0) return true;
  const char c = text[q - 1];
  return c == '[' || c == '{' || c == ',' || is_break(c);
}

// The start of `node`'s text with its properties, when they stand on its
// line before it (a property the scan cannot see leaves it unplaced).
std::optional<uint64_t> written_start(const Node& node, const SourceRange& range,
                                      std::string_view text) {
  const uint64_t start = start_before_flow_properties(text, range.start);
  if (has_properties(node) && start == range.start) return std::nullopt;
  if (!preceded_plainly(text, start)) return std::nullopt;
  return start;
}

// Whether [from, to) holds blanks, one comma and blanks, all on one line.
bool plain_separator(std::string_view text, uint64_t from, uint64_t to) {
  if (from > to || to > text.size()) return false;
  bool comma = false;
  for (uint64_t p = from; p < to; ++p) {
    if (text[p] == ',' && !comma) {
      comma = true;
    } else if (!is_blank(text[p])) {
      return false;
    }
  }
  return comma;
}

}  // namespace

bool is_written_flow(const Node& node, std::string_view text) {
  const OptionalSourceRange r = range_of(node);
  if (r == nullptr || r->end <= r->start + 1 || r->end > text.size()) return false;
  if (const Sequence* s = node.as_sequence()) {
    return s->flow_style && text[r->start] == '[' && text[r->end - 1] == ']';
  }
  if (const Mapping* m = node.as_mapping()) {
    return m->flow_style() && text[r->start] == '{' && text[r->end - 1] == '}';
  }
  return false;
}

size_t flow_entry_count(const Node& collection) {
  if (const Sequence* s = collection.as_sequence()) return s->items.size();
  return collection.as_mapping()->pairs.size();
}

namespace {

// Whether an entry of the collection (a key, a value or an item) has bytes
// of its own in the text.
bool holds_ranged_entry(const Node& collection) {
  if (const Sequence* s = collection.as_sequence()) {
    return std::any_of(s->items.begin(), s->items.end(),
                       [](const Node& item) { return range_of(item) != nullptr; });
  }
  for (const auto& pair : collection.as_mapping()->pairs) {
    if (range_of(*key_of(pair)) != nullptr || range_of(pair.second) != nullptr) return true;
  }
  return false;
}

}  // namespace

std::optional<FlowEntrySpan> flow_entry_span(const Node& collection, size_t i,
                                             std::string_view text) {
  if (const Sequence* s = collection.as_sequence()) {
    const Node& item = s->items[i];
    const OptionalSourceRange r = range_of(item);
    if (item.kind() == NodeKind::Alias || r == nullptr || r->end <= r->start) return std::nullopt;
    // A single pair written without braces ("[a: 1]") has no bracket of its
    // own to end at. A collection an earlier edit wrote over an item's bytes
    // holds nothing the text shows: its bytes are the item's it replaced.
    if ((item.as_mapping() != nullptr || item.as_sequence() != nullptr) &&
        !is_written_flow(item, text) && holds_ranged_entry(item)) {
      return std::nullopt;
    }
    const std::optional<uint64_t> start = written_start(item, *r, text);
    if (!start) return std::nullopt;
    return FlowEntrySpan{*start, r->end, *r};
  }
  const auto& pair = *collection.as_mapping()->pairs.nth(i);
  const PairKey key = key_of(pair);
  const Node& value = pair.second;
  const OptionalSourceRange kr = range_of(*key);
  const OptionalSourceRange vr = range_of(value);
  if (key->as_scalar() == nullptr || value.kind() == NodeKind::Alias || kr == nullptr ||
      vr == nullptr || kr->end <= kr->start || vr->end < kr->end) {
    return std::nullopt;
  }
  const std::optional<uint64_t> start = written_start(*key, *kr, text);
  if (!start) return std::nullopt;
  uint64_t end = vr->end;
  if (vr->end == vr->start) {
    // A value left out ("b:", "b") has no bytes, and its place is where the
    // parser stood: the ':' or the token after the entry. The entry ends
    // after its key and the ':' that follows it.
    end = kr->end;
    uint64_t p = end;
    while (p < text.size() && is_blank(text[p])) ++p;
    if (p < text.size() && text[p] == ':') end = p + 1;
  }
  return FlowEntrySpan{*start, end, SourceRange{kr->start, end}};
}

std::optional<SourceRange> flow_entry_with_separator(const Node& collection, size_t i,
                                                     std::string_view text) {
  const size_t n = flow_entry_count(collection);
  if (i >= n) return std::nullopt;
  const std::optional<FlowEntrySpan> own = flow_entry_span(collection, i, text);
  if (!own) return std::nullopt;
  // In a mapping that merges, the pairs the merge brought in have no bytes,
  // while its "<<" entry is written without a pair of its own: the
  // separator is found in the text beside the entry.
  const Mapping* m = collection.as_mapping();
  const bool merged_beside =
      m != nullptr && (n < 2 ? m->meta.merge_record() != nullptr
                             : i + 1 == n && is_inherited_entry(*m, m->pairs.nth(i - 1)));
  if (merged_beside) {
    uint64_t before = own->start;
    while (before > 0 && is_blank(text[before - 1])) --before;
    if (before > 0 && text[before - 1] == ',') {
      uint64_t from = before - 1;
      while (from > 0 && is_blank(text[from - 1])) --from;
      return SourceRange{from, own->end};
    }
    uint64_t after = own->end;
    while (after < text.size() && is_blank(text[after])) ++after;
    if (after >= text.size() || text[after] != ',') return std::nullopt;
    ++after;
    while (after < text.size() && is_blank(text[after])) ++after;
    return SourceRange{own->start, after};
  }
  if (n < 2) return std::nullopt;
  if (i + 1 < n) {
    const std::optional<FlowEntrySpan> next = flow_entry_span(collection, i + 1, text);
    if (!next) return std::nullopt;
    // The "<<" entry written between the two stays: the entry goes with
    // the separator before it.
    const MergeRecord* record = m != nullptr ? m->meta.merge_record() : nullptr;
    if (record != nullptr && own->end <= record->offset && record->offset < next->start &&
        plain_separator(text, own->end, record->offset)) {
      return SourceRange{own->start, record->offset};
    }
    if (!plain_separator(text, own->end, next->start)) return std::nullopt;
    return SourceRange{own->start, next->start};
  }
  const std::optional<FlowEntrySpan> before = flow_entry_span(collection, i - 1, text);
  if (!before || !plain_separator(text, before->end, own->start)) return std::nullopt;
  return SourceRange{before->end, own->end};
}

}  // namespace vesk
