#include "core/source/source_splice.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "core/source/dropped_anchors.h"

namespace vesk {
namespace {

std::string* new_text_of(SpliceEdit& edit) {
  return std::visit([](auto& change) -> std::string* {
    if constexpr (requires { change.text; }) {
      return &change.text;
    } else {
      return nullptr;
    }
  }, edit.change);
}

// `inner` lies within `outer`.
bool range_within(const SourceRange& inner, uint64_t start, uint64_t end) {
  return start <= inner.start && inner.end <= end;
}

bool strictly_nested(const SourceRange& inner, const SourceRange& outer) {
  return outer.start <= inner.start && inner.end <= outer.end && !(inner == outer);
}

// Whether a new pure insertion goes after an existing one at the same
// offset: it does when the existing one went into the same collection or
// into one nested inside the new one's.
bool goes_after(const InsertedPiece& existing, const std::optional<SourceRange>& owner) {
  if (!existing.owner || !owner) return false;
  return *existing.owner == *owner || strictly_nested(*existing.owner, *owner);
}

using PieceIt = PieceList::const_iterator;

// The end of the blank and comment lines that start at `at` (`at` when it
// does not start a line).
uint64_t past_comment_lines(std::string_view text, uint64_t at) {
  if (at > text.size() || (at > 0 && text[at - 1] != '\n')) return at;
  uint64_t end = at;
  while (end < text.size()) {
    uint64_t p = end;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p < text.size() && text[p] != '#' && text[p] != '\n' && text[p] != '\r') break;
    const size_t feed = text.find('\n', p);
    if (feed == std::string_view::npos) break;
    end = feed + 1;
  }
  return end;
}

// The kept or replaced bytes that start before `p` and reach past it, if
// any: the last piece before `first` (the first starting at or after `p`)
// that is not a pure insertion. Pure insertions after it start before `p`
// too, and lie within its bytes only when a replacement kept them.
std::optional<PieceIt> piece_spanning(const PieceList& pieces, PieceIt first, uint64_t p) {
  for (PieceIt it = first; it != pieces.begin();) {
    --it;
    if (const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it)) {
      if (ins->start == ins->end) continue;
      return ins->end > p ? std::optional<PieceIt>(it) : std::nullopt;
    }
    return std::get<KeptPiece>(*it).end > p ? std::optional<PieceIt>(it) : std::nullopt;
  }
  return std::nullopt;
}

// Whether `p` lies strictly between the end of the kept or replaced bytes
// before it and the start of those after it (the pieces from `first` on
// start at or after `p`; none spans it): bytes an edit removed, with no
// place left in the text (of `size` bytes).
bool inside_removed_bytes(const PieceList& pieces, PieceIt first, uint64_t p, uint64_t size) {
  uint64_t before = 0;
  for (PieceIt it = first; it != pieces.begin();) {
    --it;
    const auto [a, b] = std::visit([](const auto& q) { return std::pair{q.start, q.end}; }, *it);
    if (a == b && std::holds_alternative<InsertedPiece>(*it)) continue;
    before = b;
    break;
  }
  if (before >= p) return false;
  // At one offset pure insertions stand before kept and replaced bytes: the
  // pieces at `p` are insertions, many where edits added many entries at
  // one place, and at most one with bytes of its own, the last of them.
  PieceIt from = first;
  if (const PieceIt past = pieces.first_starting_at(p + 1); past != first) {
    const PieceIt last = std::prev(past);
    const auto [a, b] = std::visit([](const auto& q) { return std::pair{q.start, q.end}; }, *last);
    if (a < b || !std::holds_alternative<InsertedPiece>(*last)) return false;
    from = past;
  }
  for (PieceIt it = from; it != pieces.end(); ++it) {
    const auto [a, b] = std::visit([](const auto& q) { return std::pair{q.start, q.end}; }, *it);
    if (a == b && std::holds_alternative<InsertedPiece>(*it)) continue;
    return a > p;
  }
  return p < size;
}

// Whether any byte of [start, end) is still kept or replaced by the
// pieces, not removed.
bool any_bytes_stand(const PieceList& pieces, uint64_t start, uint64_t end) {
  const PieceIt first = pieces.first_starting_at(start);
  if (piece_spanning(pieces, first, start)) return true;
  for (PieceIt it = first; it != pieces.end() && piece_start(*it) < end; ++it) {
    const auto [a, b] = std::visit([](const auto& q) { return std::pair{q.start, q.end}; }, *it);
    if (a < b) return true;
  }
  return false;
}

// Whether a replacement that ends or begins at `p` (the pieces from
// `first` on start at or after it) wrote again the collection at `owner`.
bool at_edge_of_rewrite(const PieceList& pieces, PieceIt first, uint64_t p,
                        const SourceRange& owner) {
  auto rewrote = [&](const InsertedPiece& ins) {
    return ins.start < ins.end && range_within(owner, ins.start, ins.end);
  };
  for (PieceIt it = first; it != pieces.begin();) {
    --it;
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
    if (ins == nullptr) break;
    if (ins->start == ins->end) continue;
    if (ins->end == p && rewrote(*ins)) return true;
    break;
  }
  // Of the pieces at `p`, only the last can hold bytes (pure insertions
  // stand before them), and only such a piece rewrote anything.
  if (const PieceIt past = pieces.first_starting_at(p + 1); past != first) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*std::prev(past));
    if (ins != nullptr && rewrote(*ins)) return true;
  }
  return false;
}

// Whether a replacement wrote the whole collection at `owner` again (with
// the collection around it): its new entries are in that text already, and
// an insertion at the old bytes' end may land past comment lines the
// replacement left after it, outside the collection.
bool inside_rewrite(const PieceList& pieces, const SourceRange& owner) {
  const PieceIt first = pieces.first_starting_at(owner.start);
  std::optional<PieceIt> at = piece_spanning(pieces, first, owner.start);
  if (!at) {
    // Pure insertions at the offset stand before the piece that holds bytes.
    for (PieceIt it = first; it != pieces.end() && piece_start(*it) == owner.start; ++it) {
      at = it;
    }
  }
  if (!at) return false;
  const InsertedPiece* ins = std::get_if<InsertedPiece>(&**at);
  return ins != nullptr && ins->start < ins->end && range_within(owner, ins->start, ins->end);
}

// The run an edit found, when it describes the `count` insertions of its
// owner at `position`: located among the pieces now unless it holds.
std::optional<AddedRun> run_among(const PieceList& pieces, const std::optional<AddedRun>& run,
                                  uint64_t position, const SourceRange& owner, size_t count) {
  if (!run || run->position != position || run->owner != owner || run->length != count) {
    return std::nullopt;
  }
  return run_holds(*run, pieces) ? run : locate_run(pieces, *run);
}

bool rewrite_insertion(SpliceState& state, SpliceEdit::Rewrite rewrite) {
  std::optional<AddedRun> run =
      run_among(state.pieces, rewrite.run, rewrite.position, rewrite.owner, rewrite.count);
  std::optional<PieceIt> found = run ? run_piece(state.pieces, *run, rewrite.ordinal) : std::nullopt;
  if (!found) {
    run.reset();
    // The insertions at one offset stand together.
    std::vector<PieceIt> matches;
    for (PieceIt it = state.pieces.first_starting_at(rewrite.position);
         it != state.pieces.end() && piece_start(*it) == rewrite.position; ++it) {
      const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
      if (ins != nullptr && ins->end == rewrite.position && ins->owner &&
          *ins->owner == rewrite.owner) {
        matches.push_back(it);
      }
    }
    if (matches.size() != rewrite.count || rewrite.ordinal >= matches.size()) return false;
    found = matches[rewrite.ordinal];
  }
  const PieceIt at = *found;
  if (rewrite.text.empty()) {
    const bool last = rewrite.ordinal + 1 == rewrite.count;
    state.pieces.erase(at);
    if (run && run->length > 1 && !(rewrite.takes_blank_lines && last)) {
      --run->length;
      --run->size;
      run->changes = state.pieces.changes();
      state.added_run = run;
    }
    if (rewrite.takes_blank_lines && last) {
      const uint64_t p = rewrite.position;
      const uint64_t through = joined_blank_lines_end(state.pieces, *state.text, p);
      // The insertions of other collections at the offset stay.
      if (through > p &&
          !replace_piece_range(state, p, through, std::nullopt, SourceRange{p, p})) {
        return false;
      }
    }
  } else {
    std::get<InsertedPiece>(state.pieces.mutable_piece(at)).text = std::move(rewrite.text);
    if (run) {
      run->changes = state.pieces.changes();
      state.added_run = run;
    }
  }
  return true;
}

// A new line placed next to the pure insertions into its owner, at the
// offset of the one it goes before or after. They all lie at or after the
// start of the line where their collection starts: the search starts there
// and ends past the insertions at the offset of the last one it needs.
bool insert_among_added(SpliceState& state, SpliceEdit::InsertAmongAdded insert) {
  if (insert.at) {
    if (std::optional<AddedRun> run =
            run_among(state.pieces, insert.run, *insert.at, insert.owner, insert.count)) {
      if (insert.index <= run->length) {
        // Before the index-th of them, or right after the last.
        const size_t index = run->first_piece + insert.index;
        const uint64_t p = *insert.at;
        state.pieces.insert(state.pieces.advanced(state.pieces.first_starting_at(p), index),
                            InsertedPiece{std::move(insert.text), p, p, insert.owner,
                                          insert.own_line, std::nullopt, insert.indent_after});
        ++run->length;
        ++run->size;
        run->changes = state.pieces.changes();
        state.added_run = run;
        state.last_insertion =
            SpliceState::LastInsertion{p,          insert.owner, index, state.pieces.changes(),
                                       insert.item, insert.index == insert.count};
        return true;
      }
    }
  }
  std::vector<PieceIt> matches;
  // With `at`, where each match stands among the pieces that start there.
  std::vector<size_t> indices;
  const uint64_t from =
      insert.at ? *insert.at : line_start_of(state.lines(), insert.owner.start);
  size_t walked = 0;
  for (PieceIt it = state.pieces.first_starting_at(from);
       it != state.pieces.end(); ++it, ++walked) {
    if (insert.at && piece_start(*it) != *insert.at) break;
    if (matches.size() >= insert.count && !matches.empty() &&
        piece_start(*it) != piece_start(*matches.back())) {
      break;
    }
    // The lines of an item an earlier edit set to a collection are a
    // replacement that the sequence owns: that item counts among those
    // without a range as the added ones do.
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
    if (ins != nullptr && ins->owner && *ins->owner == insert.owner &&
        (ins->start == ins->end || !insert.at)) {
      matches.push_back(it);
      if (insert.at) indices.push_back(walked);
    }
  }
  if (matches.empty() || matches.size() != insert.count || insert.index > insert.count) {
    return false;
  }
  const bool before = insert.index < insert.count;
  PieceIt at = before ? matches[insert.index] : matches.back();
  // After a replacement the new text goes where its bytes end.
  const InsertedPiece& last = std::get<InsertedPiece>(*at);
  const uint64_t p = before ? piece_start(*at) : last.end;
  if (!before) ++at;
  state.pieces.insert(at, InsertedPiece{std::move(insert.text), p, p, insert.owner,
                                        insert.own_line, std::nullopt, insert.indent_after});
  state.last_insertion.reset();
  if (insert.at) {
    // Only pure insertions match at `at`: the new one stands there too.
    const size_t index = before ? indices[insert.index] : indices.back() + 1;
    state.last_insertion = SpliceState::LastInsertion{
        p, insert.owner, index, state.pieces.changes(), insert.item, !before};
  }
  return true;
}

// The item the last insertion added to a block sequence, found again by
// where that insertion went, and the new one next to it.
bool insert_beside_last(SpliceState& state, SpliceEdit::InsertBesideLast insert) {
  const std::optional<SpliceState::LastInsertion>& last = state.last_insertion;
  PieceList& pieces = state.pieces;
  if (!last || !last->item || *last->item != insert.beside || last->owner != insert.owner ||
      last->changes != pieces.changes()) {
    return false;
  }
  const uint64_t p = last->position;
  PieceIt at = pieces.advanced(pieces.first_starting_at(p), last->index);
  if (at == pieces.end()) return false;
  const InsertedPiece* ins = std::get_if<InsertedPiece>(&*at);
  if (ins == nullptr || ins->start != p || ins->end != p || ins->owner != insert.owner) {
    return false;
  }
  const size_t index = insert.before ? last->index : last->index + 1;
  if (!insert.before) ++at;
  const uint64_t changes = pieces.changes();
  pieces.insert(at, InsertedPiece{std::move(insert.text), p, p, insert.owner, insert.own_line,
                                  std::nullopt, insert.indent_after});
  const size_t position = insert.before ? insert.beside.position : insert.beside.position + 1;
  // The items added there stay one run with the new one among them.
  if (std::optional<AddedRun>& run = state.added_run;
      run && run->changes == changes && run->owner == insert.owner && run->position == p &&
      run->size == insert.beside.items && run->first_piece <= index &&
      index <= run->first_piece + run->length && run->first <= position &&
      position <= run->first + run->length && index - run->first_piece == position - run->first) {
    ++run->length;
    ++run->size;
    run->changes = pieces.changes();
  }
  state.last_insertion =
      SpliceState::LastInsertion{p,     insert.owner,
                                 index, pieces.changes(),
                                 AddedItem{position, insert.beside.items + 1},
                                 !insert.before && last->last_of_owner};
  return true;
}

// Whether `edit` removes an anchor definition of the text that an alias
// after it may name, or moves one across another of its name or its
// aliases (dropped_anchors.h).
bool drops_named_anchor_of(std::string_view text, const SpliceEdit& edit) {
  if (const auto* replace = std::get_if<SpliceEdit::Replace>(&edit.change)) {
    return drops_named_anchor(text, replace->start, replace->end, replace->text);
  }
  if (const auto* del = std::get_if<SpliceEdit::Delete>(&edit.change)) {
    return drops_named_anchor(text, del->start, del->end, {});
  }
  if (const auto* several = std::get_if<SpliceEdit::Several>(&edit.change)) {
    std::string written;
    for (const auto& part : several->parts) {
      if (const auto* replace = std::get_if<SpliceEdit::Replace>(&part)) written += replace->text;
      written += '\n';
    }
    // A value written at a repeated key's first place, its later places
    // removed: what it holds moves ahead of the text between them.
    const auto* first = several->parts.empty()
                            ? nullptr
                            : std::get_if<SpliceEdit::Replace>(&several->parts.front());
    const auto* last = several->parts.empty()
                           ? nullptr
                           : std::get_if<SpliceEdit::Delete>(&several->parts.back());
    if (first != nullptr && last != nullptr && first->end < last->start) {
      std::string moved = written;
      for (const auto& part : several->parts) {
        if (const auto* del = std::get_if<SpliceEdit::Delete>(&part); del && del->end <= text.size()) {
          moved += text.substr(del->start, del->end - del->start);
          moved += '\n';
        }
      }
      if (moves_across_anchors(text, first->end, last->start, moved)) return true;
    }
    for (const auto& part : several->parts) {
      const auto* replace = std::get_if<SpliceEdit::Replace>(&part);
      const auto& del = replace != nullptr ? SpliceEdit::Delete{replace->start, replace->end, {}}
                                           : std::get<SpliceEdit::Delete>(part);
      if (drops_named_anchor(text, del.start, del.end, written)) return true;
    }
  }
  return false;
}

// Whether the new text of `edit` holds an alias of a name the text defines
// more than once: where it goes, the text may name another definition than
// the tree does (text_facts.h).
bool aliases_redefined_anchor(const SpliceState& state, SpliceEdit& edit) {
  if (state.redefined_anchors.empty()) return false;
  if (const std::string* text = new_text_of(edit)) {
    return aliases_any_of(*text, state.redefined_anchors);
  }
  if (const auto* several = std::get_if<SpliceEdit::Several>(&edit.change)) {
    for (const auto& part : several->parts) {
      const auto* replace = std::get_if<SpliceEdit::Replace>(&part);
      if (replace != nullptr && aliases_any_of(replace->text, state.redefined_anchors)) {
        return true;
      }
    }
  }
  return false;
}

// Whether `written` defines one of `names` ("&name").
bool defines_any_of(std::string_view written, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string definition = "&" + name;
    for (size_t at = written.find(definition); at != std::string_view::npos;
         at = written.find(definition, at + 1)) {
      const size_t end = at + definition.size();
      if (end == written.size() ||
          std::string_view(" \t\r\n,[]{}").find(written[end]) != std::string_view::npos) {
        return true;
      }
    }
  }
  return false;
}

// Whether `edit` takes away, or writes over, text that defines one of the
// anchors earlier edits moved (SpliceState::moved_definitions).
bool drops_moved_definition(const SpliceState& state, const SpliceEdit& edit) {
  if (state.moved_definitions.empty()) return false;
  const PieceList& pieces = state.pieces;
  auto drops = [&](uint64_t start, uint64_t end) {
    auto defines = [&](const SplicePiece& piece) {
      const InsertedPiece* ins = std::get_if<InsertedPiece>(&piece);
      return ins != nullptr && defines_any_of(ins->text, state.moved_definitions);
    };
    const PieceIt first = pieces.first_starting_at(start);
    if (const std::optional<PieceIt> spanning = piece_spanning(pieces, first, start);
        spanning && defines(**spanning)) {
      return true;
    }
    for (PieceIt it = first; it != pieces.end() && piece_start(*it) <= end; ++it) {
      if (defines(*it)) return true;
    }
    return false;
  };
  if (const auto* replace = std::get_if<SpliceEdit::Replace>(&edit.change)) {
    return drops(replace->start, replace->end);
  }
  if (const auto* del = std::get_if<SpliceEdit::Delete>(&edit.change)) {
    return drops(del->start, del->end);
  }
  if (const auto* several = std::get_if<SpliceEdit::Several>(&edit.change)) {
    for (const auto& part : several->parts) {
      if (std::visit([&](const auto& p) { return drops(p.start, p.end); }, part)) return true;
    }
  }
  return false;
}

}  // namespace

const LineIndex& SpliceState::lines() {
  if (!line_starts) line_starts = std::make_shared<const LineIndex>(build_line_index(*text));
  return *line_starts;
}

SpliceState new_splice_state(std::shared_ptr<const std::string> text, TextLayout layout,
                             const TextFacts* facts) {
  SpliceState state;
  state.pieces.push_back(KeptPiece{0, text->size()});
  if (facts != nullptr) {
    state.may_merge = facts->may_merge;
    state.merge_spots = facts->merge_spots;
    state.redefined_anchors = facts->redefined_anchors;
  } else {
    TextFacts read = read_text_facts(*text);
    state.may_merge = read.may_merge;
    state.merge_spots = std::move(read.merge_spots);
    state.redefined_anchors = std::move(read.redefined_anchors);
  }
  state.text = std::move(text);
  state.layout = layout;
  return state;
}

bool source_is_spliceable(const Node& root, std::string_view text) {
  return learn_text_layout(root, text, build_line_index(text)).has_value();
}

bool replace_piece_range(SpliceState& state, uint64_t start, uint64_t end,
                         std::optional<std::string> text, std::optional<SourceRange> node,
                         std::optional<SourceRange> owner) {
  PieceList& pieces = state.pieces;
  // Only the pieces that touch [start, end] change; those before and after
  // it stay where they are, found by a binary search over the ordered
  // pieces, so an edit costs the same however many came before it.
  const PieceIt first = pieces.first_starting_at(start);
  PieceIt lo = first;
  if (const std::optional<PieceIt> spanning = piece_spanning(pieces, first, start)) {
    // A range that cuts into a text an earlier edit put in place of other
    // bytes cannot be placed.
    if (std::holds_alternative<InsertedPiece>(**spanning)) return false;
    lo = *spanning;
  }
  // At one offset pure insertions stand before kept and replaced bytes, so
  // the pieces that stay after the range are the ones from the first that
  // is not before it on.
  auto before_end = [&](const SplicePiece& piece) {
    if (const InsertedPiece* ins = std::get_if<InsertedPiece>(&piece)) {
      return ins->start == ins->end ? ins->start <= end : ins->start < end;
    }
    return std::get<KeptPiece>(piece).start < end;
  };
  PieceIt hi = lo;
  // An empty range where the replaced bytes end stands for a node with no
  // range of its own (an entry written again whose value an edit set): it
  // lies inside no other node, even when that one ends there too (the
  // text's last line, without a line break).
  const bool placeholder = node && node->start == node->end && node->end == end;
  while (hi != pieces.end() && before_end(*hi)) {
    // Checked before anything moves, so a refusal leaves the pieces.
    if (const InsertedPiece* ins = std::get_if<InsertedPiece>(&*hi)) {
      if (ins->start < end && end < ins->end) return false;
      // A text an earlier edit wrote for a node around this one (an entry's
      // lines written again with the entries beside it) holds more than
      // this edit writes back in its place.
      if (node && !placeholder && ins->start < ins->end && ins->rewritten &&
          ins->rewritten->start < node->start && node->end <= ins->rewritten->end) {
        return false;
      }
    }
    ++hi;
  }
  // Bytes an earlier edit removed are gone: a node whose range lies wholly
  // among them has no place in the text left (it went with them), and
  // neither has a text written over lines that all went (an entry whose
  // later place went when an earlier edit wrote its key at its first).
  if ((node || text) && start < end) {
    bool standing = false;
    for (PieceIt it = lo; it != hi && !standing; ++it) {
      const auto [a, b] = std::visit([](const auto& p) { return std::pair{p.start, p.end}; }, *it);
      standing = a < b && a < end && start < b;
    }
    if (!standing) return false;
  }
  // New lines of a collection within the node may stand past the comment
  // lines right after its range (those indented into its last item's
  // block): they went with it all the same.
  PieceIt past = hi;
  if (node) {
    const uint64_t limit = past_comment_lines(*state.text, end);
    while (past != pieces.end() && piece_start(*past) <= limit) {
      const InsertedPiece* ins = std::get_if<InsertedPiece>(&*past);
      if (ins != nullptr && ins->start < ins->end) break;
      ++past;
    }
  }
  std::vector<SplicePiece> out;
  bool placed = !text.has_value();
  auto place = [&] {
    if (!placed) {
      out.push_back(InsertedPiece{std::move(*text), start, end, owner, false, node});
      placed = true;
    }
  };
  for (PieceIt it = lo; it != hi; ++it) {
    const SplicePiece& piece = *it;
    if (const KeptPiece* kept = std::get_if<KeptPiece>(&piece)) {
      const uint64_t s = kept->start, e = kept->end;
      if (start <= s && e <= end) {
        place();
      } else {
        if (s < start) out.push_back(KeptPiece{s, start});
        place();
        if (end < e) out.push_back(KeptPiece{end, e});
      }
      continue;
    }
    const InsertedPiece& ins = std::get<InsertedPiece>(piece);
    const uint64_t a = ins.start, b = ins.end;
    if (a == b) {
      // A pure insertion within [start, end].
      if (ins.owner && node && !range_within(*ins.owner, node->start, node->end)) {
        // Its collection is not rewritten: it stays at its offset, before
        // the new text when it stands at or before the range's start, after
        // it at the range's end. Strictly inside the range (a new item
        // before one that stood on its parent's dash line, which moved that
        // item's bytes to a line of their own) it has no place in the new
        // text.
        if (start < a && a < end) return false;
        if (a > start) place();
        out.push_back(ins);
      } else {
        place();  // rewritten with its collection
      }
      continue;
    }
    // A replaced range within [start, end] (the check above refused one
    // that reaches out of it).
    place();
  }
  place();
  for (PieceIt it = hi; it != past; ++it) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
    if (ins != nullptr && ins->owner && range_within(*ins->owner, node->start, node->end)) {
      continue;
    }
    out.push_back(*it);
  }
  pieces.replace(lo, past, std::move(out));
  return true;
}

namespace {

bool apply_checked_splice_edit(SpliceState& state, SpliceEdit edit, bool check_anchors) {
  if (!edit.spliceable) return false;
  if (check_anchors && (drops_named_anchor_of(*state.text, edit) ||
                        drops_moved_definition(state, edit))) {
    return false;
  }
  if (aliases_redefined_anchor(state, edit)) return false;
  if (state.layout.crlf) {
    if (std::string* text = new_text_of(edit)) end_lines_with_crlf(*text);
  }
  if (auto* replace = std::get_if<SpliceEdit::Replace>(&edit.change)) {
    return replace_piece_range(state, replace->start, replace->end, std::move(replace->text),
                               replace->node, replace->owner);
  }
  if (auto* del = std::get_if<SpliceEdit::Delete>(&edit.change)) {
    return replace_piece_range(state, del->start, del->end, std::nullopt, del->node);
  }
  if (auto* several = std::get_if<SpliceEdit::Several>(&edit.change)) {
    // All parts or none: the pieces come back when one is refused (a copy
    // shares the blocks, so it costs their pointers).
    PieceList before = state.pieces;
    for (auto& part : several->parts) {
      bool placed = false;
      if (auto* replace = std::get_if<SpliceEdit::Replace>(&part)) {
        if (state.layout.crlf) end_lines_with_crlf(replace->text);
        placed = replace_piece_range(state, replace->start, replace->end,
                                     std::move(replace->text), replace->node, replace->owner);
      } else {
        const auto& del = std::get<SpliceEdit::Delete>(part);
        placed = replace_piece_range(state, del.start, del.end, std::nullopt, del.node);
      }
      if (!placed) {
        state.pieces = std::move(before);
        return false;
      }
    }
    return true;
  }
  if (auto* rewrite = std::get_if<SpliceEdit::Rewrite>(&edit.change)) {
    return rewrite_insertion(state, std::move(*rewrite));
  }
  if (auto* among = std::get_if<SpliceEdit::InsertAmongAdded>(&edit.change)) {
    return insert_among_added(state, std::move(*among));
  }
  if (auto* beside = std::get_if<SpliceEdit::InsertBesideLast>(&edit.change)) {
    return insert_beside_last(state, std::move(*beside));
  }
  auto& insert = std::get<SpliceEdit::Insert>(edit.change);
  const uint64_t p = insert.position;
  if (p > state.text->size()) return false;
  PieceList& pieces = state.pieces;
  const PieceIt first = pieces.first_starting_at(p);
  InsertedPiece fresh{std::move(insert.text), p, p,           insert.owner,
                      insert.own_line,     std::nullopt, insert.indent_after};
  if (fresh.owner && inside_rewrite(pieces, *fresh.owner)) return false;
  if (const std::optional<PieceIt> spanning = piece_spanning(pieces, first, p)) {
    const KeptPiece* kept = std::get_if<KeptPiece>(&**spanning);
    if (kept == nullptr) return false;  // inside a text an earlier edit put in
    // The kept bytes split around the new text.
    std::vector<SplicePiece> split;
    split.reserve(3);
    split.push_back(KeptPiece{kept->start, p});
    split.push_back(std::move(fresh));
    split.push_back(KeptPiece{p, kept->end});
    PieceIt after = *spanning;
    const std::optional<SourceRange> owner = insert.owner;
    pieces.replace(*spanning, ++after, std::move(split));
    state.last_insertion.reset();
    if (owner) {
      // The first piece that starts at `p` now.
      state.last_insertion = SpliceState::LastInsertion{p, *owner, 0, pieces.changes(),
                                                        insert.item};
    }
    return true;
  }
  // Strictly inside bytes an earlier edit removed, the new text would
  // land wherever the text after them goes on.
  if (inside_removed_bytes(pieces, first, p, state.text->size())) return false;
  // A collection whose bytes an earlier edit removed has no place left
  // for its new lines (its text went, or went elsewhere with its entry).
  if (fresh.owner && fresh.owner->start < fresh.owner->end &&
      !any_bytes_stand(pieces, fresh.owner->start, fresh.owner->end)) {
    return false;
  }
  // A collection whose lines an earlier edit wrote again has its new
  // entries in that text already; one at the edge of it would land outside
  // the collection.
  if (fresh.owner && at_edge_of_rewrite(pieces, first, p, *fresh.owner)) return false;
  // Texts stay in offset order; at one offset the new one goes first,
  // unless it belongs after an insertion into the same or a nested
  // collection. Right after the last insertion, when that went into the
  // same collection here and nothing changed since: the ones before it
  // went into the same or nested collections, and the one after it did
  // not (or is no insertion here), as when it was placed.
  // Else right after the run of entries or items earlier edits added to
  // it here, unless an insertion that belongs after it follows the run.
  const std::optional<SpliceState::LastInsertion>& last = state.last_insertion;
  std::optional<AddedRun>& run = state.added_run;
  const bool after_run = run && fresh.owner && run_holds(*run, pieces) &&
                         run->owner == *fresh.owner && run->position == p;
  const uint64_t changes = pieces.changes();
  size_t index = 0;
  PieceIt at = first;
  if (last && fresh.owner && last->position == p && last->owner == *fresh.owner &&
      last->changes == pieces.changes() && last->last_of_owner) {
    index = last->index + 1;
    at = pieces.advanced(first, index);
  } else if (after_run && [&] {
               at = pieces.advanced(first, run->first_piece + run->length);
               const InsertedPiece* ins =
                   at != pieces.end() ? std::get_if<InsertedPiece>(&*at) : nullptr;
               return ins == nullptr || ins->start != p ||
                      !(ins->start == ins->end && goes_after(*ins, fresh.owner));
             }()) {
    index = run->first_piece + run->length;
  } else {
    at = first;
    for (; at != pieces.end(); ++at, ++index) {
      const InsertedPiece* ins = std::get_if<InsertedPiece>(&*at);
      if (ins == nullptr || p < ins->start ||
          !(ins->start == ins->end && goes_after(*ins, fresh.owner))) {
        break;
      }
    }
  }
  const std::optional<SourceRange> owner = fresh.owner;
  pieces.insert(at, std::move(fresh));
  state.last_insertion.reset();
  if (owner) {
    state.last_insertion =
        SpliceState::LastInsertion{p, *owner, index, pieces.changes(), insert.item};
  }
  // A new last entry or item of the collection right after its run: the
  // run goes on with it.
  if (after_run && run->changes == changes && index == run->first_piece + run->length &&
      (insert.item ? insert.item->position == run->first + run->length &&
                         insert.item->items == run->size + 1
                   : run->first + run->length == run->size)) {
    ++run->length;
    ++run->size;
    run->changes = pieces.changes();
  }
  return true;
}

}  // namespace

bool apply_splice_edit(SpliceState& state, SpliceEdit edit) {
  return apply_checked_splice_edit(state, std::move(edit), true);
}

bool apply_splice_edit_moving_anchors(SpliceState& state, SpliceEdit edit) {
  return apply_checked_splice_edit(state, std::move(edit), false);
}

uint64_t joined_blank_lines_end(const PieceList& pieces, std::string_view text, uint64_t end) {
  uint64_t from = end;
  for (;;) {
    const uint64_t at = end_after_blank_lines(text, from);
    for (PieceIt it = pieces.first_starting_at(from == end ? from + 1 : from);
         it != pieces.end() && piece_start(*it) < at; ++it) {
      const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
      if (ins != nullptr && !ins->text.empty()) return ins->start;
    }
    // Bytes a piece holds, or a text put at `at`, follow as they are.
    PieceIt next = pieces.first_starting_at(at);
    while (at == end && next != pieces.end()) {
      const InsertedPiece* ins = std::get_if<InsertedPiece>(&*next);
      if (ins == nullptr || ins->start != end || ins->end != end) break;
      ++next;
    }
    if (next != pieces.end() && piece_start(*next) == at) return at;
    if (const std::optional<PieceIt> spanning = piece_spanning(pieces, next, at)) return at;
    // No piece holds the bytes from `at` on: an earlier edit removed them,
    // up to where the next piece starts.
    const uint64_t after = next != pieces.end() ? piece_start(*next) : text.size();
    if (after <= at) return at;
    from = after;
  }
}

bool bytes_unedited(const PieceList& pieces, uint64_t start, uint64_t end) {
  const PieceIt first = pieces.first_starting_at(start);
  // How far from `start` on the kept pieces reach without a gap: a byte an
  // edit removed leaves none.
  uint64_t kept_to = start;
  if (const std::optional<PieceIt> spanning = piece_spanning(pieces, first, start)) {
    // A replacement that begins before the range and reaches into it.
    if (std::holds_alternative<InsertedPiece>(**spanning)) return false;
    kept_to = std::get<KeptPiece>(**spanning).end;
  }
  for (PieceIt it = first; it != pieces.end() && piece_start(*it) < end; ++it) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
    if (ins == nullptr) {
      const KeptPiece& kept = std::get<KeptPiece>(*it);
      if (kept.start > kept_to) return false;
      kept_to = std::max(kept_to, kept.end);
      continue;
    }
    if (ins->start == ins->end ? start < ins->start : ins->start < ins->end) return false;
  }
  return start >= end || kept_to >= end;
}

bool bytes_stand_whole(const PieceList& pieces, uint64_t start, uint64_t end) {
  if (bytes_unedited(pieces, start, end)) return true;
  const PieceIt first = pieces.first_starting_at(start);
  if (piece_spanning(pieces, first, start)) return false;
  for (PieceIt it = first; it != pieces.end() && piece_start(*it) < end; ++it) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
    if (ins == nullptr) return false;
    // New lines put in front of the bytes stand before them.
    if (ins->start == ins->end && ins->start == start) continue;
    return ins->start == start && ins->end == end;
  }
  return false;
}

bool byte_removed(const PieceList& pieces, uint64_t p) {
  for (PieceIt it = pieces.first_starting_at(p + 1); it != pieces.begin();) {
    --it;
    const auto [a, b] = std::visit([](const auto& q) { return std::pair{q.start, q.end}; }, *it);
    if (a == b) continue;  // a pure insertion holds no byte
    return b <= p;
  }
  return true;
}

bool rewritten_with_enclosing_node(const PieceList& pieces, const SourceRange& own) {
  const uint64_t p = own.start;
  // The piece that holds the byte: the last before the first that starts
  // past it, pure insertions (which hold no byte of the text) passed over.
  for (PieceIt it = pieces.first_starting_at(p + 1); it != pieces.begin();) {
    --it;
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
    if (ins == nullptr) return false;
    if (ins->start == ins->end) continue;
    return p < ins->end && ins->rewritten && strictly_nested(own, *ins->rewritten);
  }
  return false;
}

std::string join_splice_pieces(const SpliceState& state) {
  std::string out;
  out.reserve(state.text->size() + 16);
  const std::string& text = *state.text;
  // The indentation a line broken in front of the bytes after it owes
  // them: written when what comes next still continues that line (those
  // bytes, or a new text in their place), not when a text in their place
  // starts a line of its own (they went). New lines put in between (an
  // item inserted after the one that broke the line) leave the debt to
  // what follows them.
  uint64_t owed = 0;
  auto pay = [&](uint64_t start, bool own_line) {
    if (owed > 0 && !own_line && start > 0 && text[start - 1] != '\n') out.append(owed, ' ');
    owed = 0;
  };
  for (const SplicePiece& piece : state.pieces) {
    if (const KeptPiece* kept = std::get_if<KeptPiece>(&piece)) {
      if (kept->start == kept->end) continue;
      pay(kept->start, false);
      out.append(text, kept->start, kept->end - kept->start);
    } else {
      const InsertedPiece& ins = std::get<InsertedPiece>(piece);
      const bool lines_between = ins.own_line && ins.start == ins.end;
      const uint64_t carried = lines_between ? owed : 0;
      pay(ins.start, ins.own_line);
      if (ins.own_line && !out.empty() && out.back() != '\n') {
        out += state.layout.crlf ? "\r\n" : "\n";
      }
      out += ins.text;
      owed = ins.indent_after > 0 ? ins.indent_after : carried;
    }
  }
  return out;
}

}  // namespace vesk
