#include "core/edit/source_splice.h"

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
                      InsertedPiece{std::move(insert.text), p, p, insert.owner, true, std::nullopt});
  return true;
}

}  // namespace

const LineIndex& SpliceState::lines() {
  if (!line_starts) line_starts = build_line_index(*text);
  return *line_starts;
}

SpliceState new_splice_state(std::shared_ptr<const std::string> text, TextLayout layout) {
  SpliceState state;
  state.pieces.push_back(KeptPiece{0, text->size()});
  state.text = std::move(text);
  state.layout = layout;
  return state;
}

bool source_is_spliceable(const Node& root, std::string_view text) {
  return learn_text_layout(root, text, build_line_index(text)).has_value();
}

bool replace_piece_range(SpliceState& state, uint64_t start, uint64_t end,
                         std::optional<std::string> text, std::optional<SourceRange> node) {
  // A range that cuts into a text an earlier edit put in place of other
  // bytes cannot be placed; checked first, so a refusal leaves the pieces.
  for (const SplicePiece& piece : state.pieces) {
    if (const InsertedPiece* ins = std::get_if<InsertedPiece>(&piece)) {
      const uint64_t a = ins->start, b = ins->end;
      if ((a < start && start < b) || (a < end && end < b)) return false;
    }
  }
  std::vector<SplicePiece> out;
  out.reserve(state.pieces.size() + 2);
  bool placed = !text.has_value();
  auto place = [&] {
    if (!placed) {
      out.push_back(InsertedPiece{std::move(*text), start, end, std::nullopt, false, node});
      placed = true;
    }
  };
  for (SplicePiece& piece : state.pieces) {
    if (KeptPiece* kept = std::get_if<KeptPiece>(&piece)) {
      const uint64_t s = kept->start, e = kept->end;
      if (e <= start) {
        out.push_back(*kept);
      } else if (s >= end) {
        place();
        out.push_back(*kept);
      } else if (start <= s && e <= end) {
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
      // A pure insertion.
      if (a < start || a > end) {
        if (a > end) place();
        out.push_back(std::move(ins));
      } else if (ins.owner && node && !range_within(*ins.owner, node->start, node->end)) {
        // Its collection is not rewritten: it stays at its offset, before
        // the new text when it stands at or before the range's start.
        if (a > start) place();
        out.push_back(std::move(ins));
      } else {
        place();  // rewritten with its collection
      }
      continue;
    }
    if (start <= a && b <= end) {
      place();
    } else {
      if (a >= end) place();
      out.push_back(std::move(ins));
    }
  }
  place();
  state.pieces = std::move(out);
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
  if (auto* rewrite = std::get_if<SpliceEdit::Rewrite>(&edit.change)) {
    return rewrite_insertion(state, std::move(*rewrite));
  }
  if (auto* among = std::get_if<SpliceEdit::InsertAmongAdded>(&edit.change)) {
    return insert_among_added(state, std::move(*among));
  }
  auto& insert = std::get<SpliceEdit::Insert>(edit.change);
  const uint64_t p = insert.position;
  if (p > state.text->size()) return false;
  for (const SplicePiece& piece : state.pieces) {
    if (const InsertedPiece* ins = std::get_if<InsertedPiece>(&piece)) {
      if (ins->start < p && p < ins->end) return false;
      // A collection whose lines an earlier edit wrote again has its new
      // entries in that text already; one at the edge of it would land
      // outside the collection.
      if (ins->start < ins->end && ins->start <= p && p <= ins->end && insert.owner &&
          range_within(*insert.owner, ins->start, ins->end)) {
        return false;
      }
    }
  }
  InsertedPiece fresh{std::move(insert.text), p, p, insert.owner, insert.own_line, std::nullopt};
  std::vector<SplicePiece> out;
  out.reserve(state.pieces.size() + 2);
  bool placed = false;
  for (SplicePiece& piece : state.pieces) {
    if (placed) {
      out.push_back(std::move(piece));
      continue;
    }
    if (KeptPiece* kept = std::get_if<KeptPiece>(&piece)) {
      if (p <= kept->start) {
        out.push_back(std::move(fresh));
        placed = true;
        out.push_back(*kept);
      } else if (p < kept->end) {
        out.push_back(KeptPiece{kept->start, p});
        out.push_back(std::move(fresh));
        placed = true;
        out.push_back(KeptPiece{p, kept->end});
      } else {
        out.push_back(*kept);
      }
      continue;
    }
    InsertedPiece& ins = std::get<InsertedPiece>(piece);
    // Texts stay in offset order; at one offset the new one goes first,
    // unless it belongs after an insertion into the same or a nested
    // collection.
    if (p < ins.start ||
        (p == ins.start && !(ins.start == ins.end && goes_after(ins, fresh.owner)))) {
      out.push_back(std::move(fresh));
      placed = true;
    }
    out.push_back(std::move(piece));
  }
  if (!placed) out.push_back(std::move(fresh));
  state.pieces = std::move(out);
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
