#include "core/edit/merged_anchor_move.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/edit/moved_anchors.h"
#include "core/emit/block_style.h"
#include "core/load/load.h"
#include "core/load/merge.h"
#include "core/source/dropped_anchors.h"
#include "core/tree/node_search.h"

namespace vesk {
namespace {

// Deep enough for any document the editor loaded.
constexpr uint64_t kCheckDepth = 1u << 20;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether the alias "*name" at `at` of `text` ends where a flow or block
// value may end.
bool alias_ends_at(std::string_view text, uint64_t end) {
  if (end >= text.size()) return true;
  const char c = text[end];
  return is_blank(c) || c == '\r' || c == '\n' || c == ',' || c == ']' || c == '}';
}

// Where the alias of `name` stands in the "<<" entry at `offset`: right
// after "<<:", or (`listed`) among the items of the flow list there. None
// when the text does not show it so.
std::optional<SourceRange> alias_in_entry(std::string_view text, uint64_t offset,
                                          std::string_view name, bool listed) {
  if (text.substr(offset, 2) != "<<") return std::nullopt;
  uint64_t p = offset + 2;
  while (p < text.size() && is_blank(text[p])) ++p;
  if (p >= text.size() || text[p] != ':') return std::nullopt;
  ++p;
  while (p < text.size() && is_blank(text[p])) ++p;
  auto alias_at = [&](uint64_t at) -> std::optional<SourceRange> {
    const uint64_t end = at + 1 + name.size();
    if (at < text.size() && text[at] == '*' && text.substr(at + 1, name.size()) == name &&
        alias_ends_at(text, end)) {
      return SourceRange{at, end};
    }
    return std::nullopt;
  };
  if (!listed) return alias_at(p);
  if (p >= text.size() || text[p] != '[') return std::nullopt;
  for (uint64_t q = p + 1; q < text.size() && text[q] != ']' && text[q] != '\n'; ++q) {
    const char before = text[q - 1];
    if (before == '[' || before == ',' || is_blank(before)) {
      if (auto found = alias_at(q)) return found;
    }
  }
  return std::nullopt;
}

// The mapping's lines moved to `column`: the first from its first key on,
// the others shifted by as many columns as the first. None when a line
// other than a blank one stands left of the first key's column.
std::optional<std::string> moved_lines(std::string_view base, uint64_t first_column,
                                       uint64_t column) {
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t end = base.find('\n', start);
    std::string_view line = base.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  while (lines.size() > 1 && lines.back().find_first_not_of(' ') == std::string_view::npos) {
    lines.pop_back();
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (i > 0) {
      out += '\n';
      if (line.find_first_not_of(' ') == std::string_view::npos) continue;
      if (line.size() < first_column ||
          line.substr(0, first_column).find_first_not_of(' ') != std::string_view::npos) {
        return std::nullopt;
      }
      line.remove_prefix(first_column);
    }
    out.append(column, ' ');
    out += line;
  }
  return out;
}

// The bytes of a block mapping that moves: its range, and a comment after
// its last value on that value's line.
SourceRange with_last_comment(std::string_view text, SourceRange range) {
  uint64_t line_end = text.find('\n', range.end);
  if (line_end == std::string_view::npos) line_end = text.size();
  if (line_end > range.end && text[line_end - 1] == '\r') --line_end;
  const std::string_view after = text.substr(range.end, line_end - range.end);
  const size_t c = after.find_first_not_of(" \t");
  if (c != std::string_view::npos && c > 0 && after[c] == '#') range.end = line_end;
  return range;
}

}  // namespace

std::optional<MergedAnchorMove> plan_merged_anchor_move(const Node& removed, bool skip_top_anchor,
                                                        uint64_t removed_at,
                                                        std::string_view text,
                                                        const PieceList& pieces) {
  MergedAnchorMove move;
  move.removed_at = removed_at;
  // Every anchor the text names goes along; one that cannot move stops the
  // whole move.
  const bool refused = any_node(removed, [&](const Node& node) {
    const NodeMeta* meta = node.meta();
    if (meta == nullptr || !meta->anchor() || (&node == &removed && skip_top_anchor) ||
        text.find("*" + std::string(*meta->anchor())) == std::string_view::npos) {
      return false;
    }
    const Mapping* m = node.as_mapping();
    if (!meta->source_range || (m != nullptr && m->meta.merge_record() != nullptr)) return true;
    SourceRange range = *meta->source_range;
    if (m != nullptr && !m->flow_style() && range.end <= text.size()) {
      range = with_last_comment(text, range);
    }
    if (range.start >= range.end || range.end > text.size() ||
        !bytes_stand_whole(pieces, range.start, range.end)) {
      return true;
    }
    move.bases.push_back({std::string(*meta->anchor()), range, m != nullptr,
                          m != nullptr && m->flow_style()});
    return false;
  });
  if (refused) return std::nullopt;
  if (move.bases.empty()) return std::nullopt;
  // One inside another would be defined twice once both moved.
  for (const MergedAnchorMove::Base& outer : move.bases) {
    for (const MergedAnchorMove::Base& inner : move.bases) {
      if (&outer != &inner && outer.range.start <= inner.range.start &&
          inner.range.end <= outer.range.end) {
        return std::nullopt;
      }
    }
  }
  return move;
}

namespace {

// Whether `value`, a plain or quoted scalar on one line, reads the same
// inside a flow mapping: no flow indicator, comment or property in it.
bool fits_in_flow(std::string_view value) {
  if (value.empty()) return false;
  const char first = value.front();
  if (first == '"' || first == '\'') {
    return value.size() >= 2 && value.back() == first &&
           value.substr(1, value.size() - 2).find(first) == std::string_view::npos;
  }
  if (std::string_view("&*!|>%@`#-?:").find(first) != std::string_view::npos) return false;
  return value.find_first_of(",[]{}\"'") == std::string_view::npos &&
         value.find(": ") == std::string_view::npos &&
         value.find(" #") == std::string_view::npos && value.back() != ':' &&
         value.back() != ' ';
}

// A block mapping of scalars written one entry a line at `column` (its
// bytes from its first key on), written in flow: "{a: 1, b: x}". None for
// anything else (a comment, a nested collection, a property, a multi-line
// scalar), which flow could not hold as it stands.
std::optional<std::string> block_as_flow(std::string_view bytes, uint64_t column) {
  std::string out = "{";
  bool first = true;
  for (size_t start = 0; start <= bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;
    if (!first) {
      if (line.size() <= column || line.find_first_not_of(' ') != column) return std::nullopt;
      line.remove_prefix(column);
    }
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, colon);
    std::string_view value = line.substr(colon + 2);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (!fits_in_flow(key) || !fits_in_flow(value)) return std::nullopt;
    if (!first) out += ", ";
    first = false;
    out.append(key);
    out += ": ";
    out.append(value);
  }
  if (first) return std::nullopt;
  out += '}';
  return out;
}

// The change that writes the "<<" entry at `record` (a list of aliases on
// its line, `alias` among them) as a block sequence below its key, with
// `base`, a block mapping that flow cannot hold, in place of `alias`:
//   <<: [*a, *b]        <<:
//                  ->     - &a
//                           p: [1]
//                         - *b
// None when the line holds anything but the list and a comment.
std::optional<SpliceEdit::Replace> list_written_in_block(SpliceState& state,
                                                         const MergeRecord& record,
                                                         const SourceRange& alias,
                                                         const MergedAnchorMove::Base& base) {
  const std::string_view text = *state.text;
  uint64_t colon = record.offset + 2;
  while (colon < text.size() && is_blank(text[colon])) ++colon;
  if (colon >= text.size() || text[colon] != ':') return std::nullopt;
  uint64_t open = colon + 1;
  while (open < text.size() && is_blank(text[open])) ++open;
  if (open >= alias.start || text[open] != '[') return std::nullopt;
  const uint64_t close = text.find(']', alias.end);
  uint64_t line_end = text.find('\n', alias.end);
  if (line_end == std::string_view::npos) line_end = text.size();
  if (line_end > alias.end && text[line_end - 1] == '\r') --line_end;
  if (close == std::string_view::npos || close >= line_end) return std::nullopt;
  const std::string_view rest = text.substr(close + 1, line_end - close - 1);
  if (const size_t shown = rest.find_first_not_of(" \t");
      shown != std::string_view::npos && rest[shown] != '#') {
    return std::nullopt;
  }
  if (!bytes_stand_whole(state.pieces, record.offset, line_end)) return std::nullopt;
  const LineIndex& lines = state.lines();
  const BlockStyle& style = state.layout.style;
  const uint64_t dash = column_of(lines, record.offset) + std::max<size_t>(style.sequence_indent, 1);
  const uint64_t content = dash + std::max<size_t>(style.item_indent, 2);
  const std::string item_start =
      std::string(dash, ' ') + "-" + std::string(content - dash - 1, ' ');
  const std::optional<std::string> body =
      moved_lines(text.substr(base.range.start, base.range.end - base.range.start),
                  column_of(lines, base.range.start), content);
  if (!body) return std::nullopt;
  std::string out(rest);
  for (uint64_t p = open + 1; p < close;) {
    while (p < close && (is_blank(text[p]) || text[p] == ',')) ++p;
    if (p >= close) break;
    uint64_t end = p;
    while (end < close && text[end] != ',' && !is_blank(text[end])) ++end;
    const std::string_view item = text.substr(p, end - p);
    if (item.empty() || item[0] != '*') return std::nullopt;
    out += '\n';
    out += item_start;
    if (p == alias.start) {
      out += "&" + base.name + "\n" + *body;
    } else {
      out.append(item);
    }
    p = end;
  }
  SpliceEdit::Replace change;
  change.start = colon + 1;
  change.end = line_end;
  change.node = SourceRange{colon + 1, line_end};
  change.text = std::move(out);
  return change;
}

// The change that writes `base` into the "<<" entry of `taker` (whose
// record is `record`), or none when the text does not allow it.
std::optional<SpliceEdit::Replace> write_into_entry(SpliceState& state, const Mapping& taker,
                                                    const MergeRecord& record,
                                                    const MergedAnchorMove::Base& base,
                                                    uint64_t removed_at) {
  const std::string_view text = *state.text;
  if (!base.mapping) return std::nullopt;
  const std::optional<SourceRange> alias =
      alias_in_entry(text, record.offset, base.name, record.listed);
  if (!alias) return std::nullopt;
  // "<<: [*b]" names one mapping as "<<: *b" does: a mapping written in
  // block takes the list's place there.
  SourceRange named = *alias;
  if (record.listed && !taker.flow_style() && !base.flow) {
    uint64_t open = alias->start;
    while (open > 0 && is_blank(text[open - 1])) --open;
    uint64_t close = alias->end;
    while (close < text.size() && is_blank(text[close])) ++close;
    if (open > 0 && text[open - 1] == '[' && close < text.size() && text[close] == ']') {
      named = SourceRange{open - 1, close + 1};
    }
  }
  const bool listed = record.listed && named.start == alias->start;
  if (!bytes_stand_whole(state.pieces, record.offset, named.end)) return std::nullopt;
  const std::string_view bytes = text.substr(base.range.start, base.range.end - base.range.start);
  SpliceEdit::Replace anchor;
  anchor.start = named.start;
  anchor.node = named;
  if (listed || taker.flow_style() || base.flow) {
    // In flow: "<<: &b {a: 1}" on the entry's own line.
    std::optional<std::string> flow;
    if (base.flow) {
      if (bytes.find('\n') == std::string_view::npos) flow = std::string(bytes);
    } else {
      flow = block_as_flow(bytes, column_of(state.lines(), base.range.start));
    }
    if (!flow && listed && !taker.flow_style() && !base.flow) {
      return list_written_in_block(state, record, *alias, base);
    }
    if (!flow) return std::nullopt;
    anchor.end = named.end;
    anchor.text = "&" + base.name + " " + *flow;
    return anchor;
  }
  // The mapping's lines go right below the entry's line, one step right of
  // the entry, the step the mapping stood right of its own anchor's line;
  // the rest of the entry's line (a comment) stays where it is.
  uint64_t line_end = text.find('\n', named.end);
  if (line_end == std::string_view::npos) line_end = text.size();
  if (line_end > named.end && text[line_end - 1] == '\r') --line_end;
  const std::string_view rest = text.substr(named.end, line_end - named.end);
  const size_t shown = rest.find_first_not_of(" \t");
  if (shown != std::string_view::npos && rest[shown] != '#') return std::nullopt;
  const LineIndex& lines = state.lines();
  const uint64_t first_column = column_of(lines, base.range.start);
  const size_t definition = text.rfind("&" + base.name, base.range.start);
  if (definition == std::string_view::npos) return std::nullopt;
  // The column of the definition's key: past the dashes of the items it
  // opens ("- <<: &b"), where it moves on from a merge entry in an item.
  const uint64_t line = definition - column_of(lines, definition);
  uint64_t key = line + line_indent_at(lines, definition, text);
  while (key + 1 < definition && text[key] == '-' && is_blank(text[key + 1])) {
    ++key;
    while (key < definition && is_blank(text[key])) ++key;
  }
  const uint64_t parent = key - line;
  const uint64_t step =
      first_column > parent ? first_column - parent : state.layout.style.mapping_indent;
  const uint64_t body_column = column_of(lines, record.offset) + step;
  std::optional<std::string> body = moved_lines(bytes, first_column, body_column);
  if (!body) return std::nullopt;
  // The comment after the definition ("<<: &b   # why") goes along where the
  // edit took that line out: after the entry's own line, or as the first
  // line of the mapping when the entry's line has a comment of its own.
  std::string carried;
  if (definition >= removed_at) {
    const uint64_t after = definition + 1 + base.name.size();
    uint64_t end = text.find('\n', after);
    if (end == std::string_view::npos) end = text.size();
    if (end > after && text[end - 1] == '\r') --end;
    const std::string_view tail = text.substr(after, end - after);
    const size_t mark = tail.find_first_not_of(" \t");
    if (end <= base.range.start && mark != std::string_view::npos && mark > 0 &&
        tail[mark] == '#') {
      // Unless the edit wrote it again (the mapping written out keeps the
      // comments of its entry).
      const std::string_view comment = tail.substr(mark);
      auto count = [&](std::string_view in) {
        size_t n = 0;
        for (size_t at = in.find(comment); at != std::string_view::npos;
             at = in.find(comment, at + 1)) {
          ++n;
        }
        return n;
      };
      if (count(join_splice_pieces(state)) < count(text)) carried = tail;
    }
  }
  std::string line_rest(rest);
  if (!carried.empty() && shown == std::string_view::npos) {
    line_rest = carried;
  } else if (!carried.empty()) {
    *body = std::string(body_column, ' ') + carried.substr(carried.find('#')) + "\n" + *body;
  }
  anchor.end = line_end;
  anchor.text = "&" + base.name + line_rest + "\n" + *body;
  return anchor;
}

}  // namespace

bool splice_moving_anchor_to_merge(SpliceState& state, Node& root, SpliceEdit edit,
                                   const MergedAnchorMove& move, std::optional<uint64_t> index) {
  // Which definition a later alias names would hang on more than the tree
  // shows.
  if (!state.redefined_anchors.empty()) return false;
  PieceList before = state.pieces;
  auto refuse = [&] {
    state.pieces = std::move(before);
    return false;
  };
  if (!apply_splice_edit_moving_anchors(state, std::move(edit))) return refuse();
  std::vector<Mapping*> takers;
  std::vector<std::string> names;
  for (const MergedAnchorMove::Base& base : move.bases) {
    names.push_back(base.name);
    // The first "<<" entry after the removed node that names it.
    Mapping* taker = nullptr;
    const MergeRecord* record = nullptr;
    for_each_value(root, [&](Node& node) {
      Mapping* m = node.as_mapping();
      const MergeRecord* r = m != nullptr ? m->meta.merge_record() : nullptr;
      if (r == nullptr || r->offset <= move.removed_at ||
          (record != nullptr && r->offset >= record->offset)) {
        return;
      }
      for (std::string_view source : r->names()) {
        if (source == base.name) {
          taker = m;
          record = r;
          return;
        }
      }
    });
    // None: only aliases inside the removed node named it.
    if (taker == nullptr) continue;
    std::optional<SpliceEdit::Replace> anchor = write_into_entry(state, *taker, *record, base, move.removed_at);
    if (!anchor || !apply_splice_edit(state, SpliceEdit{std::move(*anchor)})) return refuse();
    takers.push_back(taker);
  }
  const std::string joined = join_splice_pieces(state);
  std::sort(names.begin(), names.end());
  if (aliases_before_definition(joined, names)) return refuse();
  // The new text must load as the tree the edit left.
  auto loaded = load_all_documents(joined, /*resolve_merges=*/true, kCheckDepth,
                                   /*allow_duplicate_keys=*/true);
  if (!loaded.ok() || loaded.value().empty()) return refuse();
  std::vector<Node>& documents = loaded.value();
  if (index && *index >= documents.size()) return refuse();
  if (!node_eq(root, documents[index ? *index : documents.size() - 1])) return refuse();
  for (Mapping* taker : takers) taker->meta.set_merge_record(nullptr);
  // The definitions now stand in new text, which the checks of later
  // changes against the text as written do not see.
  for (const MergedAnchorMove::Base& base : move.bases) {
    if (std::find(state.moved_definitions.begin(), state.moved_definitions.end(), base.name) ==
        state.moved_definitions.end()) {
      state.moved_definitions.push_back(base.name);
    }
  }
  return true;
}

bool splice_writing_out_merges(SpliceState& state, Node& root, SpliceEdit edit,
                               const MergedAnchorMove& move, std::optional<uint64_t> index) {
  if (!state.redefined_anchors.empty()) return false;
  std::vector<Mapping*> merging;
  std::vector<const Node*> places_of;
  for_each_value(root, [&](Node& node) {
    Mapping* m = node.as_mapping();
    const MergeRecord* r = m != nullptr ? m->meta.merge_record() : nullptr;
    if (r == nullptr) return;
    for (std::string_view source : r->names()) {
      const bool named = std::any_of(move.bases.begin(), move.bases.end(),
                                     [&](const MergedAnchorMove::Base& b) { return b.name == source; });
      if (named) {
        merging.push_back(m);
        places_of.push_back(&node);
        return;
      }
    }
  });
  if (merging.empty()) return false;
  const std::optional<std::vector<std::vector<PathSegment>>> places =
      moved_anchor_places(root, places_of);
  if (!places) return false;
  PieceList before = state.pieces;
  if (!splice_moving_anchors(state, root, std::move(edit), *places)) return false;
  // The copies in a mapping written in flow are written in flow whatever
  // their own style, as the text holds them now.
  for (Mapping* m : merging) {
    if (!m->flow_style()) continue;
    for (auto it = m->pairs.begin(); it != m->pairs.end(); ++it) {
      for_each_value(it.value(), [](Node& node) {
        if (Mapping* inner = node.as_mapping()) inner->set_flow_style(true);
        if (Sequence* inner = node.as_sequence()) inner->flow_style = true;
      });
    }
  }
  // The new text must load as the tree the edit left.
  const std::string joined = join_splice_pieces(state);
  auto loaded = load_all_documents(joined, /*resolve_merges=*/true, kCheckDepth,
                                   /*allow_duplicate_keys=*/true);
  const bool same = loaded.ok() && !loaded.value().empty() &&
                    (!index || *index < loaded.value().size()) &&
                    node_eq(root, loaded.value()[index ? *index : loaded.value().size() - 1]);
  if (!same) {
    state.pieces = std::move(before);
    return false;
  }
  for (Mapping* m : merging) m->meta.set_merge_record(nullptr);
  return true;
}

namespace {

// The bytes of the splice text a change takes out (those it replaces or
// deletes), from the first to the last; none for a change that only adds.
std::optional<SourceRange> removed_span(const SpliceEdit& edit) {
  std::optional<SourceRange> span;
  auto widen = [&](uint64_t start, uint64_t end) {
    if (start >= end) return;
    span = span ? SourceRange{std::min(span->start, start), std::max(span->end, end)}
                : SourceRange{start, end};
  };
  auto part = [&](const auto& change) {
    using T = std::decay_t<decltype(change)>;
    if constexpr (std::is_same_v<T, SpliceEdit::Replace> || std::is_same_v<T, SpliceEdit::Delete>) {
      widen(change.start, change.end);
    }
  };
  if (const auto* several = std::get_if<SpliceEdit::Several>(&edit.change)) {
    for (const auto& each : several->parts) std::visit(part, each);
  } else {
    std::visit(part, edit.change);
  }
  return span;
}

}  // namespace

bool splice_moving_inline_bases(SpliceState& state, Node& root, const SpliceEdit& edit,
                                std::optional<uint64_t> index) {
  if (!state.may_merge || !edit.spliceable) return false;
  const std::optional<SourceRange> span = removed_span(edit);
  if (!span) return false;
  const std::string_view text = *state.text;
  auto written = load_all_documents(text, /*resolve_merges=*/false, kCheckDepth,
                                    /*allow_duplicate_keys=*/true);
  if (!written.ok()) return false;
  MergedAnchorMove move;
  move.removed_at = span->start;
  bool refused = false;
  auto take = [&](const Node& base) {
    const NodeMeta* meta = base.meta();
    const Mapping* m = base.as_mapping();
    if (m == nullptr || meta == nullptr || !meta->anchor() || !meta->source_range) return;
    SourceRange range = *meta->source_range;
    if (!m->flow_style()) range = with_last_comment(text, range);
    if (range.start < span->start || range.end > span->end) return;
    if (text.find("*" + std::string(*meta->anchor()), range.end) == std::string_view::npos) return;
    if (range.start >= range.end || !bytes_stand_whole(state.pieces, range.start, range.end)) {
      refused = true;
      return;
    }
    move.bases.push_back({std::string(*meta->anchor()), range, true, m->flow_style()});
  };
  for (const Node& document : written.value()) {
    any_node(document, [&](const Node& node) {
      const Mapping* m = node.as_mapping();
      if (m == nullptr) return false;
      for (const auto& pair : m->pairs) {
        if (!is_merge_key(*key_of(pair))) continue;
        if (const Sequence* s = pair.second.as_sequence()) {
          for (const Node& item : s->items) take(item);
        } else {
          take(pair.second);
        }
      }
      return refused;
    });
  }
  if (refused || move.bases.empty()) return false;
  // One inside another would be defined twice once both moved.
  for (const MergedAnchorMove::Base& outer : move.bases) {
    for (const MergedAnchorMove::Base& inner : move.bases) {
      if (&outer != &inner && outer.range.start <= inner.range.start &&
          inner.range.end <= outer.range.end) {
        return false;
      }
    }
  }
  return splice_moving_anchor_to_merge(state, root, edit, move, index);
}

}  // namespace vesk
