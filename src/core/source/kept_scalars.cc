/*
 * Maps each tagged scalar's source range into the joined text of a splice, so that its value can
 * be handed to the scalar a reload finds there. joined_pieces works out where every kept piece
 * lands in the joined text. kept_tagged_scalars keeps only the scalars lying wholly inside one
 * kept piece, sorted by their joined start. restore_kept_scalars then matches the reloaded tree's
 * scalars against that list by exact range.
 */
#include "core/source/kept_scalars.h"

#include <algorithm>
#include <variant>

namespace vesk {
namespace {

// Where a kept piece's bytes stand in the joined text (join_splice_pieces
// writes a line break before an insertion that must start a line).
struct JoinedPiece {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t joined = 0;
};

// Follows the kept and inserted pieces in order, adding their byte counts, to give each kept piece
// its offset in the joined text.
std::vector<JoinedPiece> joined_pieces(const SpliceState& state) {
  std::vector<JoinedPiece> out;
  uint64_t size = 0;
  char last = '\n';
  bool empty = true;
  for (const SplicePiece& piece : state.pieces) {
    if (const KeptPiece* kept = std::get_if<KeptPiece>(&piece)) {
      out.push_back(JoinedPiece{kept->start, kept->end, size});
      if (kept->end > kept->start) {
        size += kept->end - kept->start;
        last = (*state.text)[kept->end - 1];
        empty = false;
      }
      continue;
    }
    const InsertedPiece& ins = std::get<InsertedPiece>(piece);
    // A break is counted only when the text so far is non-empty and does not already end in a line
    // feed; it is two bytes under CRLF.
    if (ins.own_line && !empty && last != '\n') {
      size += state.layout.crlf ? 2 : 1;
      last = '\n';
    }
    if (!ins.text.empty()) {
      size += ins.text.size();
      last = ins.text.back();
      empty = false;
    }
  }
  return out;
}

const Scalar* tagged_scalar(const Node& node) {
  const Scalar* s = node.as_scalar();
  return s != nullptr && s->meta.tag() && s->meta.source_range ? s : nullptr;
}

// Calls `visit` on every mapping value and sequence item below `root`.
template <typename N, typename Visit>
void for_each_value(N& root, Visit&& visit) {
  std::vector<N*> pending{&root};
  while (!pending.empty()) {
    N* node = pending.back();
    pending.pop_back();
    if (auto* m = node->as_mapping()) {
      for (auto it = m->pairs.begin(); it != m->pairs.end(); ++it) {
        visit(it.value());
        pending.push_back(&it.value());
      }
    } else if (auto* s = node->as_sequence()) {
      for (auto& item : s->items) {
        visit(item);
        pending.push_back(&item);
      }
    }
  }
}

}  // namespace

std::vector<KeptScalar> kept_tagged_scalars(const Node& tree, const SpliceState& state) {
  const std::vector<JoinedPiece> pieces = joined_pieces(state);
  std::vector<KeptScalar> kept;
  auto keep = [&](const Node& node) {
    const Scalar* s = tagged_scalar(node);
    if (s == nullptr) return;
    const SourceRange& r = *s->meta.source_range;
    // The kept piece that holds the scalar's first byte must hold it all.
    auto it = std::upper_bound(pieces.begin(), pieces.end(), r.start,
                               [](uint64_t at, const JoinedPiece& p) { return at < p.start; });
    if (it == pieces.begin()) return;
    --it;
    // A scalar running past its piece, which means an edit cut into it, or an empty one is left
    // out.
    if (r.start < it->start || r.end > it->end || r.end <= r.start) return;
    // For a piece {10, 40, joined 5} and a scalar [20, 25), this gives the joined range [15, 20).
    const uint64_t start = it->joined + (r.start - it->start);
    kept.push_back(KeptScalar{SourceRange{start, start + (r.end - r.start)}, s->value});
  };
  for_each_value(tree, keep);
  // Sorting by start lets restore_kept_scalars find a range by binary search.
  std::sort(kept.begin(), kept.end(),
            [](const KeptScalar& a, const KeptScalar& b) { return a.range.start < b.range.start; });
  return kept;
}

void restore_kept_scalars(Node& fresh, const std::vector<KeptScalar>& kept) {
  if (kept.empty()) return;
  auto restore = [&](Node& node) {
    Scalar* s = node.as_scalar();
    if (s == nullptr || tagged_scalar(node) == nullptr) return;
    const SourceRange& r = *s->meta.source_range;
    auto it = std::lower_bound(
        kept.begin(), kept.end(), r.start,
        [](const KeptScalar& k, uint64_t at) { return k.range.start < at; });
    // Only an exact range match whose value differs is restored; the reloaded value is first
    // recorded as the text as written.
    if (it != kept.end() && it->range == r && it->value.view() != s->value.view()) {
      s->meta.set_text_as_written(s->value);
      s->value = it->value;
    }
  };
  for_each_value(fresh, restore);
}

}  // namespace vesk
