#include "core/edit/enclosing_rewrite.h"

#include <string>
#include <utility>
#include <vector>

#include "core/edit/edit_regions.h"
#include "core/edit/flow_region.h"
#include "core/edit/merged_anchor_move.h"
#include "core/edit/neighbour_lines.h"
#include "core/edit/repeated_key.h"
#include "core/edit/unranged_entries.h"

namespace vesk {
namespace {

bool is_block_collection(const Node& node) {
  if (const Mapping* m = node.as_mapping()) return !m->flow_style();
  if (const Sequence* s = node.as_sequence()) return !s->flow_style;
  return false;
}

// The range of stack[t]'s key, or of its dash when it is an item.
std::optional<SourceRange> own_place(std::span<Node* const> stack,
                                     std::span<const PathSegment> path, size_t t,
                                     const EditSource& src) {
  if (const PairKey key = key_at(stack, path, t)) {
    const OptionalSourceRange r = range_of(*key);
    return r != nullptr ? std::optional<SourceRange>(*r) : std::nullopt;
  }
  const std::optional<uint64_t> dash = dash_of(src, *stack[t]);
  return dash ? std::optional<SourceRange>(SourceRange{*dash, *dash + 1}) : std::nullopt;
}

// `index`, when given: inline bases the rewrite takes out move
// (splice_enclosing_rewrite_moving_bases) for the document it names.
bool rewrite_enclosing(SpliceState& state, Node& root, std::span<const PathSegment> container,
                       const std::optional<uint64_t>* index) {
  const EditSource source{*state.text, &state.lines(), state.layout.style, nullptr,
                          state.may_merge, state.merge_spots.get()};
  for (size_t length = container.size() + 1; length-- > 0;) {
    auto walked = collect_path_nodes(root, container.first(length));
    if (!walked) continue;
    const std::vector<Node*>& stack = walked.value();
    const std::span<const PathSegment> path = container.first(length);
    // Inside an entry an earlier edit added, that entry's own text is
    // written again.
    // (An added item is found by the pieces its sequence owns.)
    EditSource with_pieces = source;
    with_pieces.pieces = &state.pieces;
    if (std::optional<AddedEntry> added = find_added_entry(stack, path, &with_pieces)) {
      std::optional<SpliceEdit> edit = rewrite_added_entry(stack, path, *added, false);
      if (edit && apply_splice_edit(state, std::move(*edit))) return true;
    }
    // The collections above a candidate are block collections written in
    // the text, so its lines are known.
    size_t usable = 1;
    while (usable < stack.size()) {
      const Node& above = *stack[usable - 1];
      if (!is_block_collection(above) || range_of(above) == nullptr) break;
      if (stack[usable]->kind() == NodeKind::Alias) break;
      ++usable;
    }
    for (size_t t = usable; t-- > 1;) {
      const PairKey key = key_at(stack, path, t);
      EntryLines lines = plan_entry_lines(stack, t, key.get(), source);
      Region& region = lines.region;
      if (!region.spliceable) continue;
      // An entry whose lines an earlier edit wrote again with its mapping
      // (and the entries beside it): that mapping's entry or item is the
      // one to write again.
      if (key && range_of(*key) != nullptr &&
          holds_rewritten_holder(with_pieces, region.start, region.start + region.column,
                                 range_of(*key)->end)) {
        continue;
      }
      if (holds_merge_key(*stack[t])) return false;
      // An earlier edit that wrote this entry's or item's value anew (a
      // node after its key or dash) replaced lines from the same start: the
      // new text takes all of them. One that wrote an enclosing node anew
      // is no part of this one.
      const uint64_t anchor = region.start + region.column;
      // Its key or dash inside the new text of a node around it, it has no
      // lines of its own: that node is written again instead.
      if (const std::optional<SourceRange> own = own_place(stack, path, t, source);
          own && inside_rewritten_node(with_pieces, *own)) {
        continue;
      }
      for (auto it = state.pieces.first_starting_at(region.start);
           it != state.pieces.end() && piece_start(*it) == region.start; ++it) {
        const InsertedPiece* ins = std::get_if<InsertedPiece>(&*it);
        if (ins != nullptr && ins->start == region.start && ins->end > region.end &&
            ins->rewritten && ins->rewritten->start > anchor) {
          region.end = ins->end;
        }
      }
      region.around = neighbours_of(with_pieces, region.start, region.end, region.column);
      bool fits = true;
      auto text = render_region(stack, path, t, region, fits);
      if (!text || !fits) continue;
      // Insertions into collections inside the node go with it; those into
      // collections around it (a new sibling after it) stay.
      const std::optional<SourceRange> written = rewritten_range(stack, t);
      const SourceRange node = written ? *written : SourceRange{region.end, region.end};
      SpliceEdit edit = entry_lines_change(std::move(lines), std::move(text).value(), node, true);
      std::optional<SpliceEdit> moving;
      if (index != nullptr && state.may_merge) moving = edit;
      if (apply_splice_edit(state, std::move(edit))) return true;
      if (moving && splice_moving_inline_bases(state, root, *moving, *index)) return true;
    }
    return false;
  }
  return false;
}

}  // namespace

bool splice_enclosing_rewrite(SpliceState& state, Node& root,
                              std::span<const PathSegment> container) {
  return rewrite_enclosing(state, root, container, nullptr);
}

bool splice_enclosing_rewrite_moving_bases(SpliceState& state, Node& root,
                                           std::span<const PathSegment> container,
                                           std::optional<uint64_t> index) {
  return rewrite_enclosing(state, root, container, &index);
}

}  // namespace vesk
