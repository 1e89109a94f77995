#include "core/edit/unranged_entries.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/source/merge_key_spots.h"
#include "core/tree/moved_aliases.h"

namespace vesk {

namespace {

// Whether the pair's key has a source range, asked of a short key without
// making its node again (walks over many added entries ask it of each).
bool key_written(const MappingPairs::value_type& pair) {
  const Node* key = key_node_of(pair);
  return key != nullptr ? range_of(*key) != nullptr : pair.first.has_short_range();
}

}  // namespace

// A mapping entry that a merge key brought in: it has no source range while
// an entry written in the mapping follows it.
bool is_inherited_entry(const Mapping& m, MappingPairs::const_iterator entry) {
  for (auto it = entry; it != m.pairs.end(); ++it) {
    if (key_written(*it)) return true;
  }
  return false;
}

std::optional<size_t> copies_of_merge_only_mapping(const Node& node, const EditSource* src) {
  const Mapping* m = node.as_mapping();
  const OptionalSourceRange r = range_of(node);
  if (m == nullptr || r == nullptr || m->flow_style() || m->meta.merge_record() == nullptr) {
    return std::nullopt;
  }
  for (const auto& pair : m->pairs) {
    if (range_of(*key_of(pair)) != nullptr) return std::nullopt;
  }
  size_t added = 0;
  if (src != nullptr && src->pieces != nullptr && !m->pairs.empty()) {
    const uint64_t position = plan_insertion(node, src).position;
    const PieceList& pieces = *src->pieces;
    for (auto it = pieces.first_starting_at(r->start);
         it != pieces.end() && piece_start(*it) <= position; ++it) {
      const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
      if (ins != nullptr && ins->start == ins->end && ins->owner && *ins->owner == *r) ++added;
    }
  }
  return m->pairs.size() - std::min(added, m->pairs.size());
}

namespace {

// The item at `index` of the block sequence `node` found through the run of
// added items the last edit among them left, when it holds and the item
// is one of them on a line of its own: no other item or piece is read.
std::optional<AddedEntry> item_in_added_run(const Node& node, size_t index, size_t k,
                                            const EditSource& src) {
  const AddedRun* run = src.added_run;
  const Sequence& s = *node.as_sequence();
  const SourceRange& owner = *range_of(node);
  if (run == nullptr || !run_holds(*run, *src.pieces) || run->owner != owner ||
      run->size != s.items.size() || index < run->first || index >= run->first + run->length) {
    return std::nullopt;
  }
  // Its written neighbours, which give the column.
  const size_t next = run->first + run->length;
  const Node* written = run->first > 0 ? &s.items[run->first - 1]
                        : next < s.items.size() ? &s.items[next]
                                                : nullptr;
  if (written == nullptr || range_of(*written) == nullptr ||
      (next < s.items.size() && range_of(s.items[next]) == nullptr) ||
      range_of(s.items[index]) != nullptr) {
    return std::nullopt;
  }
  const std::optional<PieceList::const_iterator> at =
      run_piece(*src.pieces, *run, index - run->first);
  if (!at) return std::nullopt;
  const InsertedPiece& piece = std::get<InsertedPiece>(**at);
  const std::optional<uint64_t> dash = dash_of(src, *written);
  if (!piece.own_line || !dash) return std::nullopt;
  AddedEntry added;
  added.index = k;
  added.insertion =
      Insertion{piece.start, column_of(*src.lines, *dash), owner, style_within(node, src), true};
  added.ordinal = index - run->first;
  added.count = run->length;
  added.run = *run;
  return added;
}

}  // namespace

std::optional<AddedEntry> find_added_item(const Node& node, size_t index, size_t k,
                                          const EditSource& src) {
  const Sequence* sequence = node.as_sequence();
  const OptionalSourceRange owner = range_of(node);
  if (sequence == nullptr || owner == nullptr || sequence->flow_style || src.pieces == nullptr ||
      index >= sequence->items.size() || range_of(sequence->items[index]) != nullptr) {
    return std::nullopt;
  }
  const Sequence& s = *sequence;
  if (std::optional<AddedEntry> added = item_in_added_run(node, index, k, src)) return added;
  size_t first = index;  // the first of the run of items without a range
  while (first > 0 && range_of(s.items[first - 1]) == nullptr) --first;
  size_t next = index + 1;  // the written item after the run, or the end
  while (next < s.items.size() && range_of(s.items[next]) == nullptr) ++next;
  const Node* before = first > 0 ? &s.items[first - 1] : nullptr;
  const Node* after = next < s.items.size() ? &s.items[next] : nullptr;
  const Node* written = before != nullptr ? before : after;
  const std::optional<uint64_t> dash = written != nullptr ? dash_of(src, *written) : std::nullopt;
  if (!dash) return std::nullopt;
  const uint64_t column = column_of(*src.lines, *dash);
  const uint64_t from =
      before != nullptr ? range_of(*before)->end : line_start_of(*src.lines, owner->start);
  // After the last written item the sequence's new items stand where its
  // lines end, past the comment lines indented beyond its dashes (as an
  // append puts them: the sequence's range may end before such lines when
  // the text has no final line break).
  const uint64_t last_place = new_lines_at(
      src,
      past_deeper_comments(src,
                           std::max(region_end_of(*src.lines, owner->end, src.text),
                                    line_end_of(*src.lines, owner->start, src.text.size())),
                           column),
      column);
  const PieceList& pieces = *src.pieces;
  size_t seen = 0;
  std::optional<PieceList::const_iterator> found;
  size_t count = 0;  // insertions into the sequence at its offset, from it on
  bool next_own_line = false;  // the second of them goes on a line of its own
  for (auto it = pieces.first_starting_at(from); it != pieces.end(); ++it) {
    const uint64_t p = piece_start(*it);
    if (after != nullptr ? p >= range_of(*after)->start : p > last_place) break;
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
    if (ins == nullptr || !ins->owner || !(*ins->owner == *owner)) continue;
    if (found && ins->start == ins->end && p == piece_start(**found)) {
      if (count == 1) next_own_line = ins->own_line;
      ++count;
    }
    if (seen == index - first) {
      found = it;
      count = ins->start == ins->end ? 1 : 0;
    }
    ++seen;
  }
  if (!found || seen != next - first) return std::nullopt;
  const InsertedPiece& piece = std::get<InsertedPiece>(**found);
  AddedEntry added;
  added.index = k;
  added.insertion = Insertion{piece.start, column, *owner, style_within(node, src), true};
  if (piece.start == piece.end) {
    added.on_dash_line = !piece.own_line;
    if (added.on_dash_line && after != nullptr) {
      const std::optional<uint64_t> next_dash = dash_of(src, *after);
      added.next_on_dash_line = next_dash == piece.start;
      if (next_dash && *next_dash > piece.start && next - first == 1 &&
          column_of(*src.lines, *next_dash) == column &&
          line_start_of(*src.lines, *next_dash) > piece.start) {
        bool blank = true;
        for (uint64_t p = piece.start; p < *next_dash && blank; ++p) {
          const char c = src.text[p];
          blank = c == ' ' || c == '\n' || c == '\r' || byte_removed(pieces, p);
        }
        if (blank) added.lift_to = *next_dash;
      }
    }
    added.ordinal = 0;
    added.count = count;
    added.next_added_own_line = count > 1 && next_own_line;
    // The insertions into the sequence at the same offset before it.
    for (auto it = *found; it != pieces.begin();) {
      --it;
      if (piece_start(*it) != piece.start) break;
      const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
      if (ins != nullptr && ins->start == ins->end && ins->owner && *ins->owner == *owner) {
        ++added.ordinal;
        ++added.count;
      }
    }
    if (added.count + first == next) {
      added.run = AddedRun{*owner, piece.start, 0, first, next - first, s.items.size(), {}};
    }
    return added;
  }
  // Lines that start at the item's own dash, where an item added in front
  // of it broke its line: the text goes there without its indentation.
  if (piece.start > 0 && piece.start < src.text.size() && src.text[piece.start] == '-' &&
      line_start_of(*src.lines, piece.start) != piece.start &&
      column_of(*src.lines, piece.start) == column) {
    AddedEntry::Replaced lines{piece.start, piece.end, piece.start, piece.rewritten, piece.end};
    lines.mid_line = true;
    added.replaced = lines;
    return added;
  }
  // The old item's own line, where its dash stood at the sequence's column;
  // or the line of an enclosing item's dash ("- - a"), which the new text
  // keeps in front of its own.
  if (piece.start + column >= src.text.size() || src.text[piece.start + column] != '-') {
    return std::nullopt;
  }
  const uint64_t indent = line_indent_at(*src.lines, piece.start + column, src.text);
  if (indent > column) return std::nullopt;
  if (indent < column) {
    added.replaced = AddedEntry::Replaced{piece.start, piece.end, piece.start, piece.rewritten,
                                          piece.end, src.text.substr(piece.start, column)};
    return added;
  }
  const auto span = deletion_span(piece.start + column, piece.start + column + 1, column, src);
  added.replaced = AddedEntry::Replaced{piece.start, piece.end,
                                        span ? std::min(span->first, piece.start) : piece.start,
                                        piece.rewritten,
                                        past_deeper_comments(src, piece.end, column)};
  return added;
}

std::optional<AddedEntry> find_added_entry(std::span<Node* const> stack,
                                           std::span<const PathSegment> path,
                                           const EditSource* src) {
  if (src == nullptr) return std::nullopt;
  for (size_t k = 1; k < stack.size(); ++k) {
    if (range_of(*stack[k]) != nullptr) continue;
    if (stack[k - 1]->as_sequence() != nullptr) {
      if (stack[k]->kind() == NodeKind::Alias || !path_is_spliceable(stack.first(k))) {
        return std::nullopt;
      }
      const int64_t* position = std::get_if<int64_t>(&path[k - 1]);
      if (position == nullptr) return std::nullopt;
      const auto size = static_cast<int64_t>(stack[k - 1]->as_sequence()->items.size());
      const int64_t index = *position < 0 ? *position + size : *position;
      if (index < 0 || index >= size) return std::nullopt;
      return find_added_item(*stack[k - 1], static_cast<size_t>(index), k, *src);
    }
    const Mapping* m = stack[k - 1]->as_mapping();
    const std::string* key = std::get_if<std::string>(&path[k - 1]);
    if (m == nullptr || key == nullptr || !path_is_spliceable(stack.first(k))) return std::nullopt;
    auto entry = find_entry_by_text(*m, *key);
    if (entry == m->pairs.end() || range_of(*entry.key()) != nullptr) return std::nullopt;
    const size_t at = static_cast<size_t>(entry - m->pairs.begin());
    const size_t size = m->pairs.size();
    const AddedRun* known = src->added_run;
    const OptionalSourceRange owner = range_of(*stack[k - 1]);
    // The added entries are those after the last written key (before it,
    // entries without a range came from merge keys), or, in a mapping that
    // writes none but its "<<" entry, those after its copies. The run the
    // last edit among them left tells where they start; else the entries
    // are read back from the end.
    size_t first = 0;
    if (known != nullptr && owner != nullptr && run_holds(*known, *src->pieces) &&
        known->owner == *owner && known->size == size && known->first + known->length == size &&
        m->meta.merge_record() == nullptr && at >= known->first &&
        (known->first == 0 ||
         key_written(m->pairs.begin()[static_cast<std::ptrdiff_t>(known->first - 1)]))) {
      first = known->first;
    } else if (const std::optional<size_t> copies =
                   copies_of_merge_only_mapping(*stack[k - 1], src)) {
      first = *copies;
    } else {
      first = size;
      while (first > 0 && !key_written(m->pairs.begin()[static_cast<std::ptrdiff_t>(first - 1)])) {
        --first;
      }
    }
    if (at < first) return std::nullopt;  // a copy a merge key brought in
    AddedEntry added;
    added.index = k;
    added.ordinal = at - first;
    added.count = size - first;
    added.insertion = plan_insertion(*stack[k - 1], src);
    if (!added.insertion.spliceable) return std::nullopt;
    added.run = AddedRun{*added.insertion.owner, added.insertion.position, 0, first,
                         added.count, size, {}};
    if (known != nullptr && run_holds(*known, *src->pieces) && known->owner == added.run->owner &&
        known->position == added.run->position && known->first == first &&
        known->length == added.count && known->size == size) {
      added.run = *known;
    }
    return added;
  }
  return std::nullopt;
}

// The edit of the added entry `added` written anew from the tree as it is
// now (or taken out, when `removed`).
std::optional<SpliceEdit> rewrite_added_entry(std::span<Node* const> stack,
                                              std::span<const PathSegment> path,
                                              const AddedEntry& added, bool removed) {
  std::string text;
  if (!removed) {
    const bool item = stack[added.index - 1]->as_sequence() != nullptr;
    const PairKey key = item ? PairKey() : key_at(stack, path, added.index);
    if (!item && !key) return std::nullopt;
    auto rendered = item ? render_item_text(*stack[added.index], added.insertion.column,
                                            added.index - 1, added.insertion.style,
                                            added.insertion.around)
                         : render_entry_text(*key, *stack[added.index], added.insertion.column,
                                             added.index - 1, added.insertion.style,
                                             added.insertion.around);
    if (!rendered) return std::nullopt;
    text = std::move(rendered).value();
    if (added.on_dash_line && !onto_dash_line(text, added.insertion.column)) return std::nullopt;
  } else if (added.on_dash_line && added.next_added_own_line) {
    return std::nullopt;  // the item around it is written again
  } else if (added.on_dash_line && added.count == 1 && !added.next_on_dash_line) {
    if (!added.lift_to) return std::nullopt;  // the item around it is written again
    return SpliceEdit{
        SpliceEdit::Delete{added.insertion.position, *added.lift_to, std::nullopt}, true};
  }
  if (const std::optional<AddedEntry::Replaced>& lines = added.replaced) {
    if (lines->mid_line && !removed) {
      const uint64_t column = added.insertion.column;
      if (text.size() <= column || text.find_first_not_of(' ') != column) return std::nullopt;
      text.erase(0, column);
    }
    if (!lines->prefix.empty()) {
      // The enclosing dashes stay in front of it. Taken out, the next item
      // would have to move up onto their line, which the lines of the
      // replaced text leave no place for.
      const uint64_t column = added.insertion.column;
      if (removed || text.size() <= column || text.find_first_not_of(' ') != column) {
        return std::nullopt;
      }
      text.replace(0, column, lines->prefix);
    }
    if (removed) {
      return SpliceEdit{
          SpliceEdit::Delete{lines->comments, lines->comments_end, lines->rewritten}, true};
    }
    return SpliceEdit{SpliceEdit::Replace{std::move(text), lines->start, lines->end,
                                          lines->rewritten, added.insertion.owner},
                      true};
  }
  return SpliceEdit{SpliceEdit::Rewrite{std::move(text), added.insertion.position,
                                        *added.insertion.owner, added.ordinal, added.count,
                                        false, added.run},
                    true};
}


std::optional<AdoptedEntry> adopt_inherited_entry(Node& root, std::span<const PathSegment> path,
                                                  size_t limit, const EditSource* src) {
  // Only a text that writes "<<" brought entries in by a merge.
  if (src == nullptr || !src->may_merge) return std::nullopt;
  Node* current = &root;
  for (size_t k = 1; k <= std::min(limit, path.size()); ++k) {
    if (const int64_t* position = std::get_if<int64_t>(&path[k - 1])) {
      Sequence* s = current->as_sequence();
      if (s == nullptr || s->flow_style) return std::nullopt;
      const int64_t size = static_cast<int64_t>(s->items.size());
      const int64_t index = *position < 0 ? *position + size : *position;
      if (index < 0 || index >= size) return std::nullopt;
      current = &s->items[static_cast<size_t>(index)];
      if (range_of(*current) == nullptr) return std::nullopt;
      continue;
    }
    Mapping* m = current->as_mapping();
    const std::string* key = std::get_if<std::string>(&path[k - 1]);
    if (m == nullptr || key == nullptr || range_of(*current) == nullptr || m->flow_style()) {
      return std::nullopt;
    }
    auto entry = find_entry_by_text(*m, *key);
    if (entry == m->pairs.end()) return std::nullopt;
    if (range_of(*entry.key()) == nullptr) {
      const std::optional<size_t> copies = copies_of_merge_only_mapping(*current, src);
      if (copies ? static_cast<size_t>(entry - m->pairs.begin()) >= *copies
                 : !is_inherited_entry(*m, entry)) {
        return std::nullopt;
      }
      AdoptedEntry adopted;
      adopted.index = k;
      adopted.position = static_cast<size_t>(entry - m->pairs.begin());
      adopted.insertion = plan_insertion(*current, src);
      if (!adopted.insertion.spliceable) return std::nullopt;
      // Moved after the mapping's own entries, its aliases may pass newer
      // definitions of their names.
      MovedAliases aliases = MovedAliases::note(root, entry->second);
      Node moved_key = clone_node(*entry.key());
      Node moved_value = std::move(entry.value());
      m->pairs.erase(entry);
      auto [placed, added] = m->pairs.emplace(std::move(moved_key), std::move(moved_value));
      if (added) aliases.settle(root, placed.value());
      return adopted;
    }
    if (range_of(entry->second) == nullptr) return std::nullopt;
    current = &entry.value();
  }
  return std::nullopt;
}

// Puts an adopted entry back where it stood (the edit failed).
void unadopt(Node& root, std::span<const PathSegment> path, const AdoptedEntry& adopted) {
  auto stack = collect_path_nodes(root, path.first(adopted.index - 1));
  if (!stack) return;
  Mapping* m = stack.value().back()->as_mapping();
  if (m == nullptr || m->pairs.empty()) return;
  auto last = m->pairs.end() - 1;
  Node key = clone_node(*last.key());
  Node value = std::move(last.value());
  m->pairs.erase(last);
  insert_pair_at(m->pairs, adopted.position, std::move(key), std::move(value));
}

// The insertion of an adopted entry's text, rendered from the tree as it is
// now.
std::optional<SpliceEdit> insert_adopted_entry(Node& root, std::span<const PathSegment> path,
                                               const AdoptedEntry& adopted) {
  auto stack = collect_path_nodes(root, path.first(adopted.index));
  if (!stack) return std::nullopt;
  const std::vector<Node*>& nodes = stack.value();
  const PairKey key = key_at(nodes, path, adopted.index);
  if (!key) return std::nullopt;
  auto text = render_entry_text(*key, *nodes[adopted.index], adopted.insertion.column,
                                adopted.index - 1, adopted.insertion.style,
                                adopted.insertion.around);
  if (!text) return std::nullopt;
  const bool flag = path_is_spliceable(std::span<Node* const>(nodes).first(adopted.index));
  return SpliceEdit{SpliceEdit::Insert{std::move(text).value(), adopted.insertion.position,
                                      adopted.insertion.owner, true},
                    flag};
}

namespace {

enum class MergeEntry { kNone, kWritten, kMaybe };

// Whether the text of `mapping` (its bytes `own`) writes a "<<" entry of
// its own. A merge record says so; without one (the value a mapping
// written in place), a "<<" in the text may still be its own, or belong
// to a mapping nested in it: in a block mapping only one at the column of
// its own keys is its own, nested ones stand to the right. Where columns
// cannot tell (a flow mapping, entries after "?", a first key after
// properties), maybe. With `spots` the mapping's text is not read.
MergeEntry own_merge_entry(const Mapping& mapping, std::string_view text, uint64_t start,
                           std::string_view own, const MergeKeySpots* spots) {
  if (mapping.meta.merge_record() != nullptr) return MergeEntry::kWritten;
  const uint64_t end = start + own.size();
  if (spots != nullptr ? !spots->merge_key_in(start, end)
                       : own.find("<<") == std::string_view::npos) {
    return MergeEntry::kNone;
  }
  if (mapping.flow_style() || (spots != nullptr ? spots->question_mark_in(start, end)
                                              : own.find('?') != std::string_view::npos)) {
    return MergeEntry::kMaybe;
  }
  auto written = std::find_if(mapping.pairs.begin(), mapping.pairs.end(),
                              [](const auto& pair) { return range_of(*key_of(pair)) != nullptr; });
  if (written == mapping.pairs.end()) return MergeEntry::kMaybe;
  const std::optional<uint64_t> column =
      entry_column_on_line(text, range_of(*written.key())->start);
  if (!column) return MergeEntry::kMaybe;
  if (spots != nullptr) {
    return spots->merge_key_at_column(start, end, *column) ? MergeEntry::kWritten
                                                           : MergeEntry::kNone;
  }
  for (size_t at = own.find("<<"); at != std::string_view::npos; at = own.find("<<", at + 2)) {
    const std::optional<uint64_t> merge_column = entry_column_on_line(text, start + at);
    if (merge_column && *merge_column == *column) return MergeEntry::kWritten;
  }
  return MergeEntry::kNone;
}

// What own_merge_entry says of the mapping that holds the entry at `path`.
MergeEntry merge_entry_beside(Node& root, std::span<const PathSegment> path,
                              std::string_view text, const MergeKeySpots* spots) {
  if (path.empty() || !std::holds_alternative<std::string>(path.back())) return MergeEntry::kNone;
  if (spots == nullptr && text.find("<<") == std::string_view::npos) return MergeEntry::kNone;
  auto parent = collect_path_nodes(root, path.first(path.size() - 1));
  if (!parent) return MergeEntry::kNone;
  const Node& node = *parent.value().back();
  const Mapping* mapping = node.as_mapping();
  const OptionalSourceRange r = range_of(node);
  if (r == nullptr || mapping == nullptr || r->end > text.size()) return MergeEntry::kNone;
  return own_merge_entry(*mapping, text, r->start, text.substr(r->start, r->end - r->start),
                         spots);
}

}  // namespace

bool in_merging_mapping(Node& root, std::span<const PathSegment> path, std::string_view text,
                        const MergeKeySpots* spots) {
  return merge_entry_beside(root, path, text, spots) != MergeEntry::kNone;
}

bool keeps_merged_view(Node& root, std::span<const PathSegment> path) {
  if (path.empty()) return false;
  const std::string* key = std::get_if<std::string>(&path.back());
  if (key == nullptr || *key == "<<") return false;
  auto parent = collect_path_nodes(root, path.first(path.size() - 1));
  if (!parent) return false;
  const Mapping* m = parent.value().back()->as_mapping();
  if (m == nullptr) return false;
  auto entry = find_entry_by_text(*m, *key);
  return entry != m->pairs.end() && range_of(*entry.key()) != nullptr;
}

bool keeps_merge_entry(Node& root, std::span<const PathSegment> path, std::string_view text,
                       const MergeKeySpots* spots) {
  return merge_entry_beside(root, path, text, spots) == MergeEntry::kWritten;
}

// Whether an edit at `path` changes an anchored node (or a node inside one)
// in a document whose text holds merge keys. A merge that names it follows
// the edit in the text, while the tree's copies do not, also when the
// mapping's own keys hide every copy today (a key renamed in the source
// shows through), or when the node is no mapping yet (a "<<" pair naming it
// becomes a merge): the tree must be reloaded from the edited text. A
// branch that create_missing builds counts from the deepest node that
// stands on its path (an entry added to an anchored base shows in its
// copies whatever it holds).
bool changes_merge_source(Node& root, std::span<const PathSegment> path) {
  auto reached = collect_path_nodes(root, path);
  const bool whole_path = reached.ok();
  for (size_t n = path.size(); !reached && n-- > 0;) {
    reached = collect_path_nodes(root, path.first(n));
  }
  if (!reached) return false;
  auto has_anchor = [](const Node& node) {
    const NodeMeta* meta = node.meta();
    return meta != nullptr && meta->anchor().has_value();
  };
  // A key's anchor counts as a value's does: an alias of the key stands for
  // its text, which a rename changes inside whatever holds the alias.
  const std::span<Node* const> stack = reached.value();
  bool anchored = false;
  for (size_t t = 0; t < stack.size() && !anchored; ++t) {
    const PairKey key = t > 0 ? key_at(stack, path, t) : PairKey();
    anchored = has_anchor(*stack[t]) || (key && has_anchor(*key));
  }
  // The node the edit replaces or removes may hold an anchored mapping
  // deeper down (a "vars:" block defining "&defaults" for later merges).
  if (!anchored && whole_path) {
    std::vector<const Node*> pending{reached.value().back()};
    while (!anchored && !pending.empty()) {
      const Node* node = pending.back();
      pending.pop_back();
      anchored = has_anchor(*node);
      if (const Mapping* m = node->as_mapping()) {
        for (const auto& pair : m->pairs) {
          anchored = anchored || has_anchor(*key_of(pair));
          pending.push_back(&pair.second);
        }
      } else if (const Sequence* s = node->as_sequence()) {
        for (const Node& item : s->items) pending.push_back(&item);
      }
    }
  }
  return anchored;
}

}  // namespace vesk
