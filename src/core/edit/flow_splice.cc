#include "core/edit/flow_splice.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/edit/flow_entries.h"
#include "core/edit/neighbour_quotes.h"
#include "core/emit/emitter.h"
#include "core/source/line_index.h"
#include "core/tree/node_search.h"

namespace vesk {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_break(char c) { return c == '\n' || c == '\r'; }

// Whether only blanks stand between the start of `offset`'s line and it.
bool first_on_line(std::string_view text, uint64_t offset) {
  uint64_t q = offset;
  while (q > 0 && is_blank(text[q - 1])) --q;
  return q == 0 || text[q - 1] == '\n';
}

uint64_t start_of_line(std::string_view text, uint64_t offset) {
  while (offset > 0 && text[offset - 1] != '\n') --offset;
  return offset;
}

// What follows an entry to the end of its line: blanks, a comma or not,
// blanks, a comment or not, the line break.
struct LineRest {
  uint64_t next_line = 0;
  bool comma = false;
  bool comment = false;
};

std::optional<LineRest> rest_of_line(std::string_view text, uint64_t end) {
  LineRest rest;
  uint64_t p = end;
  while (p < text.size() && is_blank(text[p])) ++p;
  if (p < text.size() && text[p] == ',') {
    rest.comma = true;
    ++p;
    while (p < text.size() && is_blank(text[p])) ++p;
  }
  if (p < text.size() && text[p] == '#' && (p == end || is_blank(text[p - 1]))) {
    rest.comment = true;
    while (p < text.size() && !is_break(text[p])) ++p;
  }
  if (p < text.size() && text[p] == '\r') ++p;
  if (p >= text.size() || text[p] != '\n') return std::nullopt;
  rest.next_line = p + 1;
  return rest;
}

// The layout of a collection whose entries stand on lines of their own
// (the first one on a later line than the opening bracket): their column,
// as the first entry the text holds shows it (entries earlier edits put
// before it have no place in the text yet).
std::optional<uint64_t> own_lines_column(const Node& collection, std::string_view text) {
  const size_t n = flow_entry_count(collection);
  std::optional<FlowEntrySpan> first;
  for (size_t k = 0; k < n && !first; ++k) first = flow_entry_span(collection, k, text);
  if (!first || !first_on_line(text, first->start)) return std::nullopt;
  const uint64_t line = start_of_line(text, first->start);
  if (line <= range_of(collection)->start) return std::nullopt;
  return first->start - line;
}

// The bytes of [from, to) as the pending splice holds them now: the kept
// ones and the texts earlier edits put there (a pure insertion at either
// end counts as inside).
std::string current_bytes(const EditSource& src, uint64_t from, uint64_t to) {
  if (src.pieces == nullptr) return std::string(src.text.substr(from, to - from));
  const PieceList& pieces = *src.pieces;
  std::string out;
  auto it = pieces.first_starting_at(from);
  if (it != pieces.begin()) {
    auto before = std::prev(it);
    const bool spans = std::visit([&](const auto& p) { return p.start < from && p.end > from; },
                                  *before);
    if (spans) it = before;
  }
  for (; it != pieces.end() && piece_start(*it) <= to; ++it) {
    if (const KeptPiece* kept = std::get_if<KeptPiece>(&*it)) {
      const uint64_t a = std::max(kept->start, from);
      const uint64_t b = std::min(kept->end, to);
      if (a < b) out += src.text.substr(a, b - a);
    } else {
      const InsertedPiece& ins = std::get<InsertedPiece>(*it);
      if (ins.start == ins.end ? from <= ins.start : ins.end > from) out += ins.text;
    }
  }
  return out;
}

// Whether the byte at `at` of the text still stands in the pending splice
// (no earlier edit took it away or wrote over it).
bool byte_kept(const EditSource& src, uint64_t at) {
  if (src.pieces == nullptr) return true;
  const PieceList& pieces = *src.pieces;
  auto it = pieces.first_starting_at(at);
  if (it != pieces.begin()) it = std::prev(it);
  for (; it != pieces.end() && piece_start(*it) <= at; ++it) {
    const KeptPiece* kept = std::get_if<KeptPiece>(&*it);
    if (kept != nullptr && kept->start <= at && at < kept->end) return true;
  }
  return false;
}

// Whether an earlier edit put text strictly inside [a, b) without taking
// any bytes there (an entry added after another on its line).
bool inserts_within(const EditSource& src, uint64_t a, uint64_t b) {
  if (src.pieces == nullptr) return false;
  const PieceList& pieces = *src.pieces;
  for (auto it = pieces.first_starting_at(a + 1); it != pieces.end() && piece_start(*it) < b;
       ++it) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
    if (ins != nullptr && ins->start == ins->end) return true;
  }
  return false;
}

// Whether `bytes` hold nothing but blanks, line breaks and comments.
bool only_layout(std::string_view bytes) {
  for (size_t p = 0; p < bytes.size(); ++p) {
    const char c = bytes[p];
    if (c == '#') {
      while (p + 1 < bytes.size() && !is_break(bytes[p + 1])) ++p;
    } else if (!is_blank(c) && !is_break(c)) {
      return false;
    }
  }
  return true;
}

// The removal of a flow collection's only entry. On one line the
// collection is written "[]" or "{}" over its own bytes. Over several
// lines it keeps them, and the comments among them, less the entry: its
// line when it stands alone there (its comment goes with it), or its bytes
// and the separator after them on its line.
std::optional<SpliceEdit> emptying_removal(const Node& collection, const EditSource& src) {
  const std::string_view text = src.text;
  const SourceRange r = *range_of(collection);
  if (current_bytes(src, r.start, r.end).find_first_of("\r\n#") == std::string::npos) {
    return SpliceEdit{
        SpliceEdit::Replace{collection.as_sequence() != nullptr ? "[]" : "{}", r.start, r.end, r},
        true};
  }
  const std::optional<FlowEntrySpan> own = flow_entry_span(collection, 0, text);
  if (!own) return std::nullopt;
  uint64_t start = own->start;
  uint64_t end = own->end;
  const uint64_t line = start_of_line(text, own->start);
  const std::optional<LineRest> rest = rest_of_line(text, own->end);
  if (first_on_line(text, own->start) && line > r.start && rest) {
    start = line;
    end = rest->next_line;
  } else {
    while (end < text.size() && is_blank(text[end])) ++end;
    if (end < text.size() && text[end] == ',') {
      ++end;
      while (end < text.size() && is_blank(text[end])) ++end;
    }
    // The blanks before a comment stay with it.
    if (end < text.size() && text[end] == '#') {
      while (end > own->end && is_blank(text[end - 1])) --end;
    }
  }
  if (end >= r.end || !only_layout(current_bytes(src, r.start + 1, start)) ||
      !only_layout(current_bytes(src, end, r.end - 1))) {
    return std::nullopt;
  }
  return SpliceEdit{SpliceEdit::Delete{start, end, own->node}, true};
}

std::optional<SpliceEdit> plan_removal(const Node& collection, size_t i, const EditSource& src) {
  const std::string_view text = src.text;
  const size_t n = flow_entry_count(collection);
  if (n == 0) return std::nullopt;
  if (n == 1) return emptying_removal(collection, src);
  const std::optional<FlowEntrySpan> own = flow_entry_span(collection, i, text);
  if (!own) return std::nullopt;
  // The removals below are read from the text as written: bytes an earlier
  // edit changed around the entry (a separator that went with a removed
  // neighbour) would leave one too many or too few. The entry's own bytes
  // go whatever an earlier edit wrote there.
  auto unedited = [&](uint64_t start, uint64_t end) {
    if (src.pieces == nullptr) return true;
    const uint64_t before = std::max(start, std::min(end, own->start));
    const uint64_t after = std::min(end, std::max(start, own->end));
    return is_unedited(src, start, before) && is_unedited(src, after, end);
  };
  if (first_on_line(text, own->start)) {
    if (const std::optional<LineRest> rest = rest_of_line(text, own->end)) {
      const uint64_t line = start_of_line(text, own->start);
      // An entry an earlier edit added after this one on its line would go
      // with the line.
      if (inserts_within(src, line, rest->next_line)) return std::nullopt;
      SpliceEdit::Delete lines{line, rest->next_line, own->node};
      if (rest->comma) {
        if (!unedited(line, rest->next_line)) return std::nullopt;
        return SpliceEdit{lines, true};
      }
      // The last entry of a collection that writes no comma after it: the
      // comma of the entry before goes too. (Entries added after it went in
      // right after its bytes: then only the separator before it goes, below.)
      if (i + 1 == n && i > 0) {
        const std::optional<FlowEntrySpan> before = flow_entry_span(collection, i - 1, text);
        if (!before) return std::nullopt;
        uint64_t comma = before->end;
        while (comma < text.size() && is_blank(text[comma])) ++comma;
        if (comma >= text.size() || text[comma] != ',') return std::nullopt;
        if (!unedited(comma, comma + 1) || !unedited(line, rest->next_line)) return std::nullopt;
        SpliceEdit::Several both;
        both.parts.push_back(SpliceEdit::Delete{comma, comma + 1, std::nullopt});
        both.parts.push_back(lines);
        return SpliceEdit{std::move(both), true};
      }
    }
  }
  // On its separators' line, the entry goes with one separator and the
  // others keep their spacing.
  if (const std::optional<SourceRange> plain = flow_entry_with_separator(collection, i, text)) {
    if (!unedited(plain->start, plain->end)) return std::nullopt;
    return SpliceEdit{SpliceEdit::Delete{plain->start, plain->end, own->node}, true};
  }
  // The entries written right after it went, each with the separator after
  // it: it goes with the one right after its bytes, which the next entry
  // still standing follows.
  if (i + 1 < n) {
    uint64_t after = own->end;
    while (after < text.size() && is_blank(text[after])) ++after;
    if (after < text.size() && text[after] == ',') {
      ++after;
      while (after < text.size() && is_blank(text[after])) ++after;
      if (src.pieces != nullptr && after < text.size() && text[after] != '#' &&
          unedited(own->start, after) && byte_removed(*src.pieces, after)) {
        return SpliceEdit{SpliceEdit::Delete{own->start, after, own->node}, true};
      }
    }
  }
  if (i > 0) {
    // The separator before it goes with it: ", y".
    const std::optional<FlowEntrySpan> before = flow_entry_span(collection, i - 1, text);
    if (!before || before->end > own->start) return std::nullopt;
    if (text.substr(before->end, own->start - before->end).find('#') != std::string_view::npos) {
      return std::nullopt;  // a comment of the entry before
    }
    if (!unedited(before->end, own->end)) return std::nullopt;
    return SpliceEdit{SpliceEdit::Delete{before->end, own->end, own->node}, true};
  }
  // The first entry goes with the separator after it: "x, ".
  const std::optional<FlowEntrySpan> after = flow_entry_span(collection, 1, text);
  if (!after || after->start < own->end) return std::nullopt;
  if (!unedited(own->start, after->start)) return std::nullopt;
  return SpliceEdit{SpliceEdit::Delete{own->start, after->start, own->node}, true};
}

// A new entry of a collection that the text shows empty with comments
// among its lines ("[\n  # none yet\n]"), after the `added` entries earlier
// edits put in: a line of its own before the closing bracket, indented
// past it, with a comma after it for the next, so that the comments stay.
// None when the collection's bytes hold no comment.
std::optional<FlowEditPlan::Add> added_below_comments(const Node& collection, size_t added,
                                                      const EditSource& src) {
  const std::string_view text = src.text;
  const SourceRange r = *range_of(collection);
  if (current_bytes(src, r.start, r.end).find('#') == std::string::npos) return std::nullopt;
  const uint64_t bracket = r.end - 1;
  if (!first_on_line(text, bracket)) return std::nullopt;
  const uint64_t line = start_of_line(text, bracket);
  FlowEditPlan::Add add;
  add.position = added;
  if (added == 0) {
    add.where = SpliceEdit::Insert{{}, line, r, true};
  } else {
    add.where = SpliceEdit::InsertAmongAdded{{}, r, added, added, true};
  }
  add.before = std::string(bracket - line + 2, ' ');
  add.after = ",\n";
  return add;
}

// Where a new entry at `position` of `collection` (before the edit) goes,
// and what its text stands between.
std::optional<FlowEditPlan::Add> plan_addition(const Node& collection, size_t position,
                                               const EditSource& src) {
  const std::string_view text = src.text;
  const size_t n = flow_entry_count(collection);
  if (n == 0 || position > n) return std::nullopt;
  const SourceRange owner = *range_of(collection);
  const std::optional<uint64_t> column = own_lines_column(collection, text);
  FlowEditPlan::Add add;
  add.position = position;
  const std::string indent(column.value_or(0), ' ');
  // The entry the new one goes before: the first at or after `position` that
  // the text holds. Entries earlier edits put before that one stand together
  // at its offset, in their order; the new one goes among them.
  size_t next_written = position;
  std::optional<FlowEntrySpan> next;
  while (next_written < n && !(next = flow_entry_span(collection, next_written, text))) {
    ++next_written;
  }
  if (next) {
    size_t first_added = position;
    while (first_added > 0 && !flow_entry_span(collection, first_added - 1, text)) --first_added;
    const size_t added = next_written - first_added;
    uint64_t at = next->start;
    bool own_line = false;
    if (column && first_on_line(text, next->start) &&
        next->start - start_of_line(text, next->start) == *column) {
      at = start_of_line(text, next->start);
      own_line = true;
      add.before = indent;
      add.after = ",\n";
    } else {
      add.after = ", ";
    }
    if (added == 0) {
      add.where = SpliceEdit::Insert{{}, at, owner, own_line};
    } else {
      add.where = SpliceEdit::InsertAmongAdded{{}, owner, position - first_added, added,
                                               own_line, at};
    }
    return add;
  }
  // After the last entry written in the text; entries earlier edits added
  // after it come before the new one.
  size_t last = n;
  while (last > 0 && !flow_entry_span(collection, last - 1, text)) --last;
  if (last == 0) {
    // Every entry is one an earlier edit added: they went in below the
    // comments of an empty collection, or the pieces refuse the new one.
    if (position != n) return std::nullopt;
    for (size_t k = 0; k < n; ++k) {
      const Sequence* s = collection.as_sequence();
      const PairKey key = s != nullptr ? PairKey() : collection.as_mapping()->pairs.nth(k).key();
      if (range_of(s != nullptr ? s->items[k] : *key)) return std::nullopt;
    }
    return added_below_comments(collection, n, src);
  }
  const FlowEntrySpan tail = *flow_entry_span(collection, last - 1, text);
  const size_t added = n - last;
  // (the new entry goes at `position` among those added after the last)
  if (added > 0) {
    for (size_t k = last; k < n; ++k) {
      if (const Sequence* s = collection.as_sequence(); s != nullptr && range_of(s->items[k])) {
        return std::nullopt;
      }
    }
  }
  uint64_t at = tail.end;
  bool own_line = false;
  if (column && first_on_line(text, tail.start)) {
    const std::optional<LineRest> rest = rest_of_line(text, tail.end);
    // A comma an earlier removal took, with the entry that stood after it,
    // is not there to end the line: the new entry is left to the rewrite of
    // the collection (written after the entry, it would stand inside the
    // line a removal of that entry takes).
    if (rest && rest->comma && !byte_kept(src, text.find(',', tail.end))) return std::nullopt;
    if (rest && rest->comma) {
      at = rest->next_line;
      own_line = true;
      add.before = indent;
      add.after = ",\n";
    } else {
      // No comma after the last entry: the new one brings it, before the
      // comment that may follow the entry on its line.
      add.before = ",\n" + indent;
      if (rest && rest->comment) {
        if (added > 0 || !is_unedited(src, tail.end, rest->next_line)) return std::nullopt;
        add.before = "," + std::string(text.substr(tail.end, rest->next_line - tail.end)) + indent;
        add.after = "\n";
        add.where = SpliceEdit::Replace{{}, tail.end, rest->next_line, std::nullopt};
        return add;
      }
      uint64_t p = tail.end;
      while (p < text.size() && !is_break(text[p]) && text[p] != '#') ++p;
      if (p < text.size() && text[p] == '#') return std::nullopt;
    }
  } else {
    add.before = ", ";
  }
  if (added == 0) {
    add.where = SpliceEdit::Insert{{}, at, owner, own_line};
  } else {
    add.where = SpliceEdit::InsertAmongAdded{{}, owner, position - last, added, own_line, at};
  }
  return add;
}

// The text of `wrapper` (a one-entry flow collection) between its brackets,
// on one line.
std::optional<std::string> inner_flow_text(const Node& wrapper) {
  EmitOptions options;
  options.width = std::numeric_limits<size_t>::max() / 2;
  auto written = emit_document(wrapper, options);
  if (!written) return std::nullopt;
  std::string text = std::move(written).value();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.size() < 3 || text.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  const bool sequence = text.front() == '[' && text.back() == ']';
  const bool mapping = text.front() == '{' && text.back() == '}';
  if (!sequence && !mapping) return std::nullopt;
  return text.substr(1, text.size() - 2);
}

// A node written as an item of a flow sequence, without its properties and
// comment (they stay in the text around it).
std::optional<std::string> flow_item_text(Node item) {
  if (NodeMeta* meta = item.meta()) {
    meta->comment().reset();
    meta->anchor().reset();
    meta->tag().reset();
  }
  Sequence wrapper;
  wrapper.flow_style = true;
  push_item(wrapper, std::move(item));
  return inner_flow_text(Node(std::move(wrapper)));
}

std::optional<std::string> flow_entry_text(Node key, Node value) {
  Mapping wrapper;
  wrapper.set_flow_style(true);
  wrapper.pairs.emplace(std::move(key), std::move(value));
  return inner_flow_text(Node(std::move(wrapper)));
}

Node* entry_value(Node& collection, size_t i) {
  if (Sequence* s = collection.as_sequence()) {
    return i < s->items.size() ? &s->items[i] : nullptr;
  }
  Mapping& m = *collection.as_mapping();
  if (i >= m.pairs.size()) return nullptr;
  return &(m.pairs.begin() + static_cast<std::ptrdiff_t>(i)).value();
}

std::optional<size_t> position_in(const Node& collection, const PathSegment& segment) {
  if (const Sequence* s = collection.as_sequence()) {
    const int64_t* p = std::get_if<int64_t>(&segment);
    if (p == nullptr) return std::nullopt;
    const auto size = static_cast<int64_t>(s->items.size());
    const int64_t index = *p < 0 ? *p + size : *p;
    if (index < 0 || index >= size) return std::nullopt;
    return static_cast<size_t>(index);
  }
  const std::string* key = std::get_if<std::string>(&segment);
  if (key == nullptr) return std::nullopt;
  const Mapping& m = *collection.as_mapping();
  auto it = find_entry_by_text(m, *key);
  if (it == m.pairs.end()) return std::nullopt;
  return static_cast<size_t>(it - m.pairs.begin());
}

// A collection at `path` written again over its own bytes, with what the
// edit puts in it at `replace.fresh`.
FlowEditPlan written_anew(const Node& collection, std::span<const PathSegment> path,
                          FlowEditPlan::Replace replace) {
  replace.path.assign(path.begin(), path.end());
  replace.old_value = *range_of(collection);
  if (const NodeMeta* meta = collection.meta()) {
    replace.anchor = meta->anchor();
    replace.tag = meta->tag();
  }
  return FlowEditPlan{std::move(replace)};
}

// An empty collection ("[]", "{}") has no neighbours to stand by: it is
// written again over its own bytes with what the edit puts in it, all of
// it new.
FlowEditPlan filled_anew(const Node& collection, std::span<const PathSegment> path) {
  FlowEditPlan::Replace replace;
  replace.fresh.emplace(path.begin(), path.end());
  return written_anew(collection, path, std::move(replace));
}

// What an edit of `path` puts in, found before the tree changes: a new
// item at its position, a new key (the first one the path lacks), or the
// value at `path` replaced; nothing for a removal or a rename.
FlowEditPlan::Replace new_entry_of(Node& root, std::span<const PathSegment> path,
                                   const FlowEditRequest& request) {
  using Kind = FlowEditRequest::Kind;
  FlowEditPlan::Replace replace;
  if (request.kind == Kind::kInsert) {
    auto walked = collect_path_nodes(root, path);
    const Sequence* s = walked ? walked.value().back()->as_sequence() : nullptr;
    if (s == nullptr) return replace;
    const auto size = static_cast<int64_t>(s->items.size());
    int64_t position = size;
    if (request.index) position = *request.index < 0 ? *request.index + size : *request.index;
    if (position < 0 || position > size) return replace;
    std::vector<PathSegment> fresh(path.begin(), path.end());
    fresh.emplace_back(std::in_place_type<int64_t>, position);
    replace.fresh = std::move(fresh);
    return replace;
  }
  if (request.kind != Kind::kSet) return replace;
  for (size_t length = 1; length <= path.size(); ++length) {
    if (!collect_path_nodes(root, path.first(length))) {
      replace.fresh.emplace(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length));
      replace.fresh_key = std::holds_alternative<std::string>(path[length - 1]);
      return replace;
    }
  }
  replace.fresh.emplace(path.begin(), path.end());
  return replace;
}

// The strings of what a replacement puts in, and its key when new, in the
// quotes of the collections around (`quotes`) and of its neighbours.
void quote_fresh(Node& root, const FlowEditPlan::Replace& replace,
                 std::optional<ScalarNotation> quotes) {
  auto walked = collect_path_nodes(root, *replace.fresh);
  if (!walked) return;
  const std::vector<Node*>& stack = walked.value();
  Node& fresh = *stack.back();
  if (quotes) quote_strings(fresh, *quotes);
  if (stack.size() < 2) return;
  quote_like_neighbours(fresh, *stack[stack.size() - 2]);
  Mapping* m = stack[stack.size() - 2]->as_mapping();
  if (!quotes || !replace.fresh_key || m == nullptr) return;
  auto entry = find_entry_by_text(*m, std::get<std::string>(replace.fresh->back()));
  if (entry == m->pairs.end() || !quotable(*entry.key(), *quotes) ||
      range_of(*entry.key()) != nullptr) {
    return;
  }
  Node quoted = clone_node(*entry.key());
  quoted.as_scalar()->style = *quotes;
  m->pairs.replace_key(static_cast<size_t>(entry - m->pairs.begin()), std::move(quoted));
}

// The innermost flow collection on `container` (as far as it exists) that
// has bytes of its own in the text, written again over them: the change
// lies in what it holds, and the flow collections around it stay.
std::optional<FlowEditPlan> innermost_written_anew(Node& root, std::span<const PathSegment> path,
                                                   const FlowEditRequest& request,
                                                   std::span<const PathSegment> container,
                                                   std::string_view text) {
  for (size_t length = container.size() + 1; length-- > 0;) {
    auto walked = collect_path_nodes(root, container.first(length));
    if (!walked) continue;
    const std::vector<Node*>& stack = walked.value();
    auto is_flow = [](const Node& node) {
      const Mapping* m = node.as_mapping();
      const Sequence* s = node.as_sequence();
      return (m != nullptr && m->flow_style()) || (s != nullptr && s->flow_style);
    };
    for (size_t i = stack.size(); i-- > 0;) {
      const Node& node = *stack[i];
      const OptionalSourceRange r = range_of(node);
      if (r == nullptr || r->end > text.size() || r->end <= r->start) continue;
      // A collection an earlier edit set inside a flow collection holds the
      // bytes of the value it replaced and was written there in flow style,
      // whatever style the value came with: it is written again over them,
      // not the whole flow collection around it.
      const bool in_flow = std::any_of(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(i),
                                       [&](const Node* above) { return is_flow(*above); });
      if (is_flow(node) || (in_flow && (node.as_mapping() != nullptr ||
                                        node.as_sequence() != nullptr))) {
        return written_anew(node, container.first(i), new_entry_of(root, path, request));
      }
      return std::nullopt;  // a block collection or a scalar: no flow inside
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// A collection written into flow text is flow, all the way down: later
// edits must read it as the text shows it, not as the block value it was
// made from.
void mark_written_in_flow(Node& node) {
  for_each_value(node, [](Node& here) {
    if (Mapping* m = here.as_mapping()) m->set_flow_style(true);
    if (Sequence* s = here.as_sequence()) s->flow_style = true;
  });
}

std::optional<FlowEditPlan> plan_own_bytes(Node& root, std::span<const PathSegment> path,
                                           const FlowEditRequest& request,
                                           const EditSource& src) {
  const std::string_view text = src.text;
  using Kind = FlowEditRequest::Kind;
  if (request.kind == Kind::kInsert) {
    auto walked = collect_path_nodes(root, path);
    if (!walked) return std::nullopt;
    const Node& target = *walked.value().back();
    const Sequence* s = target.as_sequence();
    if (s == nullptr || !is_written_flow(target, text)) return std::nullopt;
    const auto size = static_cast<int64_t>(s->items.size());
    int64_t position = size;
    if (request.index) position = *request.index < 0 ? *request.index + size : *request.index;
    if (position < 0 || position > size) return std::nullopt;
    if (s->items.empty()) {
      if (auto below = added_below_comments(target, 0, src)) {
        below->collection.assign(path.begin(), path.end());
        return FlowEditPlan{std::move(*below)};
      }
      return filled_anew(target, path);
    }
    std::optional<FlowEditPlan::Add> add =
        plan_addition(target, static_cast<size_t>(position), src);
    if (!add) return std::nullopt;
    add->collection.assign(path.begin(), path.end());
    return FlowEditPlan{std::move(*add)};
  }
  if (path.empty()) return std::nullopt;
  const auto parent_path = path.first(path.size() - 1);
  if (request.kind == Kind::kDelete) {
    auto walked = collect_path_nodes(root, parent_path);
    if (!walked) return std::nullopt;
    const Node& parent = *walked.value().back();
    if (!is_written_flow(parent, text)) return std::nullopt;
    const std::optional<size_t> i = position_in(parent, path.back());
    if (!i) return std::nullopt;
    std::optional<SpliceEdit> removal = plan_removal(parent, *i, src);
    if (!removal) return std::nullopt;
    return FlowEditPlan{FlowEditPlan::Remove{std::move(*removal)}};
  }
  if (request.kind != Kind::kSet) return std::nullopt;
  // A value written in the text is replaced; a missing key of a flow
  // mapping (with what create_missing builds below it) is added.
  for (size_t length = path.size(); length-- > 0;) {
    auto walked = collect_path_nodes(root, path.first(length));
    if (!walked) continue;
    Node& parent = *walked.value().back();
    if (!is_written_flow(parent, text)) return std::nullopt;
    if (length + 1 == path.size()) {
      if (const std::optional<size_t> i = position_in(parent, path.back())) {
        const Node& old = *entry_value(parent, *i);
        const OptionalSourceRange r = range_of(old);
        if (old.kind() == NodeKind::Alias || r == nullptr || r->end <= r->start ||
            r->end > text.size()) {
          return std::nullopt;
        }
        const NodeMeta* meta = old.meta();
        FlowEditPlan::Replace replace;
        replace.path.assign(path.begin(), path.end());
        replace.fresh = replace.path;
        replace.old_value = *r;
        if (meta != nullptr) {
          replace.anchor = meta->anchor();
          replace.tag = meta->tag();
        }
        return FlowEditPlan{std::move(replace)};
      }
    }
    if (parent.as_mapping() == nullptr || !std::holds_alternative<std::string>(path[length])) {
      return std::nullopt;
    }
    if (parent.as_mapping()->pairs.empty()) {
      if (auto below = added_below_comments(parent, 0, src)) {
        below->collection.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length));
        return FlowEditPlan{std::move(*below)};
      }
      return filled_anew(parent, path.first(length));
    }
    std::optional<FlowEditPlan::Add> add =
        plan_addition(parent, parent.as_mapping()->pairs.size(), src);
    if (!add) return std::nullopt;
    add->collection.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length));
    return FlowEditPlan{std::move(*add)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<FlowEditPlan> plan_flow_edit(Node& root, std::span<const PathSegment> path,
                                           const FlowEditRequest& request,
                                           const EditSource& src) {
  if (request.kind == FlowEditRequest::Kind::kNone) return std::nullopt;
  if (std::optional<FlowEditPlan> own = plan_own_bytes(root, path, request, src)) {
    return own;
  }
  const std::span<const PathSegment> container =
      request.kind == FlowEditRequest::Kind::kInsert || path.empty()
          ? path
          : path.first(path.size() - 1);
  return innermost_written_anew(root, path, request, container, src.text);
}

std::optional<SpliceEdit> finish_flow_edit(Node& root, const FlowEditPlan& plan) {
  if (const auto* remove = std::get_if<FlowEditPlan::Remove>(&plan.change)) {
    return remove->change;
  }
  if (const auto* replace = std::get_if<FlowEditPlan::Replace>(&plan.change)) {
    auto walked = collect_path_nodes(root, replace->path);
    if (!walked) return std::nullopt;
    const std::vector<Node*>& stack = walked.value();
    Node& node = *stack.back();
    if (node.kind() == NodeKind::Alias) return std::nullopt;
    const NodeMeta* meta = node.meta();
    const std::optional<std::string> anchor =
        meta != nullptr ? meta->anchor() : std::optional<std::string>{};
    const std::optional<Tag> tag = meta != nullptr ? meta->tag() : std::optional<Tag>{};
    if (anchor != replace->anchor || tag != replace->tag) return std::nullopt;
    const std::optional<ScalarNotation> quotes =
        flow_quotes_for(std::span<Node* const>(stack).first(stack.size() - 1), &node);
    if (replace->fresh) quote_fresh(root, *replace, quotes);
    std::optional<std::string> written = flow_item_text(clone_node(node));
    if (!written) return std::nullopt;
    // A new collection takes the bytes of the value it replaced, so that a
    // later edit inside it writes it again there instead of the whole flow
    // collection around it.
    if (node.kind() == NodeKind::Mapping || node.kind() == NodeKind::Sequence) {
      if (range_of(node) == nullptr) {
        Sequence* holder = stack.size() > 1 ? stack[stack.size() - 2]->as_sequence() : nullptr;
        if (holder != nullptr) untally_item(*holder, node);
        node.meta()->source_range = replace->old_value;
        if (holder != nullptr) tally_item(*holder, node);
      }
      mark_written_in_flow(node);
    }
    return SpliceEdit{SpliceEdit::Replace{std::move(*written), replace->old_value.start,
                                          replace->old_value.end, replace->old_value},
                      true};
  }
  const auto& add = std::get<FlowEditPlan::Add>(plan.change);
  auto walked = collect_path_nodes(root, add.collection);
  if (!walked) return std::nullopt;
  const std::vector<Node*>& stack = walked.value();
  Node& collection = *stack.back();
  Node* value = entry_value(collection, add.position);
  if (value == nullptr) return std::nullopt;
  // A mapping's new entry is its last.
  if (const Mapping* m = collection.as_mapping();
      m != nullptr && add.position + 1 != m->pairs.size()) {
    return std::nullopt;
  }
  const std::optional<ScalarNotation> quotes = flow_quotes_for(stack, value);
  if (quotes) quote_strings(*value, *quotes);
  quote_like_neighbours(*value, collection);
  std::optional<std::string> written;
  if (collection.as_sequence() != nullptr) {
    written = flow_item_text(clone_node(*value));
  } else {
    Mapping& m = *collection.as_mapping();
    if (quotes && quotable(*m.pairs.nth(add.position).key(), *quotes)) {
      Node quoted = clone_node(*m.pairs.nth(add.position).key());
      quoted.as_scalar()->style = *quotes;
      m.pairs.replace_key(add.position, std::move(quoted));
    }
    const auto& pair = *m.pairs.nth(add.position);
    written = flow_entry_text(clone_node(*key_of(pair)), clone_node(pair.second));
  }
  if (!written) return std::nullopt;
  std::string text = add.before + *written + add.after;
  SpliceEdit out{SpliceEdit::Insert{}, true};
  std::visit(
      [&](auto where) {
        where.text = std::move(text);
        out.change = std::move(where);
      },
      add.where);
  return out;
}

}  // namespace vesk
