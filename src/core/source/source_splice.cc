#include "core/source/source_splice.h"

#include <algorithm>
#include <iterator>
#include <utility>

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

uint64_t piece_start(const SplicePiece& piece) {
  return std::visit([](const auto& p) { return p.start; }, piece);
}

// Pieces stand in the order of their offsets in the splice text: the
// position of the first that starts at or after `p`.
size_t first_starting_at(const std::vector<SplicePiece>& pieces, uint64_t p) {
  return static_cast<size_t>(
      std::partition_point(pieces.begin(), pieces.end(),
                           [&](const SplicePiece& piece) { return piece_start(piece) < p; }) -
      pieces.begin());
}

// The kept or replaced bytes that start before `p` and reach past it, if
// any: the last piece before `first` (the first starting at or after `p`)
// that is not a pure insertion. Pure insertions after it start before `p`
// too, and lie within its bytes only when a replacement kept them.
std::optional<size_t> piece_spanning(const std::vector<SplicePiece>& pieces, size_t first,
                                     uint64_t p) {
  for (size_t i = first; i-- > 0;) {
    if (const InsertedPiece* ins = std::get_if<InsertedPiece>(&pieces[i])) {
      if (ins->start == ins->end) continue;
      return ins->end > p ? std::optional<size_t>(i) : std::nullopt;
    }
    return std::get<KeptPiece>(pieces[i]).end > p ? std::optional<size_t>(i) : std::nullopt;
  }
  return std::nullopt;
}

// Whether a replacement that ends or begins at `p` (the pieces from
// `first` on start at or after it) wrote again the collection at `owner`.
bool at_edge_of_rewrite(const std::vector<SplicePiece>& pieces, size_t first, uint64_t p,
                        const SourceRange& owner) {
  auto rewrote = [&](const InsertedPiece& ins) {
    return ins.start < ins.end && range_within(owner, ins.start, ins.end);
  };
  for (size_t i = first; i-- > 0;) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&pieces[i]);
    if (ins == nullptr) break;
    if (ins->start == ins->end) continue;
    if (ins->end == p && rewrote(*ins)) return true;
    break;
  }
  for (size_t i = first; i < pieces.size() && piece_start(pieces[i]) == p; ++i) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&pieces[i]);
    if (ins != nullptr && rewrote(*ins)) return true;
  }
  return false;
}

// Puts `fresh` in place of the `count` pieces at `at`, moving the pieces
// behind them once.
void splice_pieces(std::vector<SplicePiece>& pieces, size_t at, size_t count,
                   std::vector<SplicePiece> fresh) {
  const size_t common = std::min(count, fresh.size());
  std::move(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(common),
            pieces.begin() + static_cast<std::ptrdiff_t>(at));
  const auto tail = pieces.begin() + static_cast<std::ptrdiff_t>(at + common);
  if (count > common) {
    pieces.erase(tail, tail + static_cast<std::ptrdiff_t>(count - common));
  } else {
    const auto rest = fresh.begin() + static_cast<std::ptrdiff_t>(common);
    pieces.insert(tail, std::make_move_iterator(rest), std::make_move_iterator(fresh.end()));
  }
}

bool rewrite_insertion(SpliceState& state, SpliceEdit::Rewrite rewrite) {
  std::vector<size_t> matches;
  for (size_t i = 0; i < state.pieces.size(); ++i) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&state.pieces[i]);
    if (ins != nullptr && ins->start == rewrite.position && ins->end == rewrite.position &&
        ins->owner && *ins->owner == rewrite.owner) {
      matches.push_back(i);
    }
  }
  if (matches.size() != rewrite.count || rewrite.ordinal >= matches.size()) return false;
  const size_t at = matches[rewrite.ordinal];
  if (rewrite.text.empty()) {
    state.pieces.erase(state.pieces.begin() + static_cast<std::ptrdiff_t>(at));
  } else {
    std::get<InsertedPiece>(state.pieces[at]).text = std::move(rewrite.text);
  }
  return true;
}

// A new line placed next to the pure insertions into its owner, at the
// offset of the one it goes before or after.
bool insert_among_added(SpliceState& state, SpliceEdit::InsertAmongAdded insert) {
  std::vector<size_t> matches;
  for (size_t i = 0; i < state.pieces.size(); ++i) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&state.pieces[i]);
    if (ins != nullptr && ins->start == ins->end && ins->owner && *ins->owner == insert.owner) {
      matches.push_back(i);
    }
  }
  if (matches.empty() || matches.size() != insert.count || insert.index > insert.count) {
    return false;
  }
  const bool before = insert.index < insert.count;
  const size_t neighbour = before ? matches[insert.index] : matches.back();
  const uint64_t p = std::get<InsertedPiece>(state.pieces[neighbour]).start;
  const size_t at = before ? neighbour : neighbour + 1;
  state.pieces.insert(state.pieces.begin() + static_cast<std::ptrdiff_t>(at),
                      InsertedPiece{std::move(insert.text), p, p, insert.owner, insert.own_line,
                                    std::nullopt});
  return true;
}

}  // namespace

const LineIndex& SpliceState::lines() {
  if (!line_starts) line_starts = std::make_shared<const LineIndex>(build_line_index(*text));
  return *line_starts;
}

SpliceState new_splice_state(std::shared_ptr<const std::string> text, TextLayout layout) {
  SpliceState state;
  state.pieces.push_back(KeptPiece{0, text->size()});
  state.may_merge = text->find("<<") != std::string::npos;
  state.text = std::move(text);
  state.layout = layout;
  return state;
}

bool source_is_spliceable(const Node& root, std::string_view text) {
  return learn_text_layout(root, text, build_line_index(text)).has_value();
}

bool replace_piece_range(SpliceState& state, uint64_t start, uint64_t end,
                         std::optional<std::string> text, std::optional<SourceRange> node) {
  std::vector<SplicePiece>& pieces = state.pieces;
  // Only the pieces that touch [start, end] change; those before and after
  // it stay where they are, found by a binary search over the ordered
  // pieces, so an edit costs the same however many came before it.
  const size_t first = first_starting_at(pieces, start);
  auto lo = pieces.begin() + static_cast<std::ptrdiff_t>(first);
  if (const std::optional<size_t> spanning = piece_spanning(pieces, first, start)) {
    // A range that cuts into a text an earlier edit put in place of other
    // bytes cannot be placed.
    if (std::holds_alternative<InsertedPiece>(pieces[*spanning])) return false;
    lo = pieces.begin() + static_cast<std::ptrdiff_t>(*spanning);
  }
  // At one offset pure insertions stand before kept and replaced bytes, so
  // the pieces that stay after the range are the ones from here on.
  const auto hi = std::partition_point(lo, pieces.end(), [&](const SplicePiece& piece) {
    if (const InsertedPiece* ins = std::get_if<InsertedPiece>(&piece)) {
      return ins->start == ins->end ? ins->start <= end : ins->start < end;
    }
    return std::get<KeptPiece>(piece).start < end;
  });
  // Checked before anything moves, so a refusal leaves the pieces.
  for (auto it = lo; it != hi; ++it) {
    if (const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it)) {
      if (ins->start < end && end < ins->end) return false;
    }
  }
  std::vector<SplicePiece> out;
  out.reserve(static_cast<size_t>(hi - lo) + 2);
  bool placed = !text.has_value();
  auto place = [&] {
    if (!placed) {
      out.push_back(InsertedPiece{std::move(*text), start, end, std::nullopt, false, node});
      placed = true;
    }
  };
  for (auto it = lo; it != hi; ++it) {
    SplicePiece& piece = *it;
    if (KeptPiece* kept = std::get_if<KeptPiece>(&piece)) {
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
    InsertedPiece& ins = std::get<InsertedPiece>(piece);
    const uint64_t a = ins.start, b = ins.end;
    if (a == b) {
      // A pure insertion within [start, end].
      if (ins.owner && node && !range_within(*ins.owner, node->start, node->end)) {
        // Its collection is not rewritten: it stays at its offset, before
        // the new text when it stands at or before the range's start.
        if (a > start) place();
        out.push_back(std::move(ins));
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
  splice_pieces(pieces, static_cast<size_t>(lo - pieces.begin()), static_cast<size_t>(hi - lo),
                std::move(out));
  return true;
}

bool apply_splice_edit(SpliceState& state, SpliceEdit edit) {
  if (!edit.spliceable) return false;
  if (state.layout.crlf) {
    if (std::string* text = new_text_of(edit)) end_lines_with_crlf(*text);
  }
  if (auto* replace = std::get_if<SpliceEdit::Replace>(&edit.change)) {
    return replace_piece_range(state, replace->start, replace->end, std::move(replace->text),
                               replace->node);
  }
  if (auto* del = std::get_if<SpliceEdit::Delete>(&edit.change)) {
    return replace_piece_range(state, del->start, del->end, std::nullopt, del->node);
  }
  if (auto* several = std::get_if<SpliceEdit::Several>(&edit.change)) {
    // All parts or none: the pieces come back when one is refused.
    std::vector<SplicePiece> before = state.pieces;
    for (auto& part : several->parts) {
      bool placed = false;
      if (auto* replace = std::get_if<SpliceEdit::Replace>(&part)) {
        if (state.layout.crlf) end_lines_with_crlf(replace->text);
        placed = replace_piece_range(state, replace->start, replace->end,
                                     std::move(replace->text), replace->node);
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
  auto& insert = std::get<SpliceEdit::Insert>(edit.change);
  const uint64_t p = insert.position;
  if (p > state.text->size()) return false;
  std::vector<SplicePiece>& pieces = state.pieces;
  const size_t first = first_starting_at(pieces, p);
  InsertedPiece fresh{std::move(insert.text), p, p, insert.owner, insert.own_line, std::nullopt};
  if (const std::optional<size_t> spanning = piece_spanning(pieces, first, p)) {
    KeptPiece* kept = std::get_if<KeptPiece>(&pieces[*spanning]);
    if (kept == nullptr) return false;  // inside a text an earlier edit put in
    // The kept bytes split around the new text.
    const KeptPiece tail{p, kept->end};
    kept->end = p;
    splice_pieces(pieces, *spanning + 1, 0, {SplicePiece(std::move(fresh)), SplicePiece(tail)});
    return true;
  }
  // A collection whose lines an earlier edit wrote again has its new
  // entries in that text already; one at the edge of it would land outside
  // the collection.
  if (fresh.owner && at_edge_of_rewrite(pieces, first, p, *fresh.owner)) return false;
  auto at = pieces.begin() + static_cast<std::ptrdiff_t>(first);
  for (; at != pieces.end(); ++at) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&*at);
    // Texts stay in offset order; at one offset the new one goes first,
    // unless it belongs after an insertion into the same or a nested
    // collection.
    if (ins == nullptr || p < ins->start ||
        !(ins->start == ins->end && goes_after(*ins, fresh.owner))) {
      break;
    }
  }
  pieces.insert(at, std::move(fresh));
  return true;
}

bool bytes_unedited(const std::vector<SplicePiece>& pieces, uint64_t start, uint64_t end) {
  const size_t first = first_starting_at(pieces, start);
  if (const std::optional<size_t> spanning = piece_spanning(pieces, first, start)) {
    // A replacement that begins before the range and reaches into it.
    if (std::holds_alternative<InsertedPiece>(pieces[*spanning])) return false;
  }
  for (size_t i = first; i < pieces.size() && piece_start(pieces[i]) < end; ++i) {
    const InsertedPiece* ins = std::get_if<InsertedPiece>(&pieces[i]);
    if (ins == nullptr) continue;
    if (ins->start == ins->end ? start < ins->start : ins->start < ins->end) return false;
  }
  return true;
}

std::string join_splice_pieces(const SpliceState& state) {
  std::string out;
  out.reserve(state.text->size() + 16);
  for (const SplicePiece& piece : state.pieces) {
    if (const KeptPiece* kept = std::get_if<KeptPiece>(&piece)) {
      out.append(*state.text, kept->start, kept->end - kept->start);
    } else {
      const InsertedPiece& ins = std::get<InsertedPiece>(piece);
      if (ins.own_line && !out.empty() && out.back() != '\n') {
        out += state.layout.crlf ? "\r\n" : "\n";
      }
      out += ins.text;
    }
  }
  return out;
}

}  // namespace vesk
