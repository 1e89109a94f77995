#include "core/edit/sequence_insert.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <variant>
#include <vector>

#include "core/edit/document_edit.h"
#include "core/edit/edit_regions.h"
#include "core/edit/neighbour_lines.h"
#include "core/edit/neighbour_quotes.h"
#include "core/edit/unranged_entries.h"
#include "core/emit/emitter.h"
#include "core/source/line_index.h"

namespace vesk {
namespace {

// Items written in the text carry their range; those earlier edits added or
// set anew do not.
bool is_written(const Node& item) { return range_of(item) != nullptr; }

// Where the text of a new item at `position` goes: at an offset, or next
// to items earlier edits added.
struct ItemPlace {
  std::variant<SpliceEdit::Insert, SpliceEdit::InsertAmongAdded, SpliceEdit::InsertBesideLast>
      insert;
  uint64_t column = 0;
  BlockStyle style;
  // The lines after an insertion at an offset (neighbour_lines.h).
  SpliceNeighbours around;
  bool spliceable = false;
  // Goes before an item on its parent's dash line ("- - a"): the new item
  // takes that place, and the item moves to a line of its own below it.
  bool on_dash_line = false;
};

// A new item right before the item the last insertion added, or right
// after it as the sequence's last: the place that insertion left is known,
// so no other item or piece is read. Only while the pieces are as it left
// them, the tree holds that item where it put it, and that item has a line
// of its own (one on its parent's dash line takes the longer way).
std::optional<SpliceEdit::InsertBesideLast> beside_last_added(const Sequence& s,
                                                              const SourceRange& owner,
                                                              size_t position,
                                                              const EditSource& src) {
  const SpliceState::LastInsertion* last = src.last_insertion;
  if (last == nullptr || !last->item || src.pieces == nullptr || last->owner != owner ||
      last->changes != src.pieces->changes() || last->item->items != s.items.size()) {
    return std::nullopt;
  }
  const size_t added = last->item->position;
  const bool before = added == position;
  if (!before && !(added + 1 == position && position == s.items.size())) return std::nullopt;
  if (added >= s.items.size() || is_written(s.items[added])) return std::nullopt;
  const PieceList& pieces = *src.pieces;
  const auto at = pieces.advanced(pieces.first_starting_at(last->position), last->index);
  if (at == pieces.end()) return std::nullopt;
  const InsertedPiece* piece = std::get_if<InsertedPiece>(&*at);
  if (piece == nullptr || piece->start != last->position || piece->end != last->position ||
      piece->owner != owner || !piece->own_line || piece->indent_after != 0) {
    return std::nullopt;
  }
  return SpliceEdit::InsertBesideLast{{}, owner, *last->item, before, true, 0};
}

ItemPlace plan_item(const Node& sequence, const SourceRange& owner, size_t position,
                    const EditSource& src) {
  const Sequence& s = *sequence.as_sequence();
  ItemPlace place;
  SpliceEdit::Insert at_offset{.text = {}, .position = 0, .owner = owner, .own_line = true,
                               .indent_after = 0,
                               .item = AddedItem{position, s.items.size() + 1}};
  // All dashes of a block sequence stand in one column; that of any written
  // item serves (the sequence's own line may start with its parent's dash).
  // It is looked for from both ends at once: items added one after another
  // at one end leave the other end written.
  std::optional<uint64_t> column;
  if (s.ranged_items != 0) {
    const size_t n = s.items.size();
    auto front = s.items.begin();
    auto back = s.items.end();
    for (size_t seen = 0; seen < n; ++seen) {
      const Node* item = nullptr;
      if (seen % 2 == 0) {
        item = &*front++;
      } else {
        item = &*--back;
      }
      if (is_written(*item)) {
        if (const std::optional<uint64_t> dash = dash_of(src, *item)) {
          column = column_of(*src.lines, *dash);
        }
        break;
      }
    }
  }
  if (!column) return place;
  place.column = *column;
  place.style = style_within(sequence, src);
  if (position < s.items.size() && is_written(s.items[position])) {
    const std::optional<uint64_t> dash = dash_of(src, s.items[position]);
    if (!dash) return place;
    if (line_indent_at(*src.lines, *dash, src.text) == *column) {
      // Above the comment lines that belong to that item.
      at_offset.position =
          own_comment_lines_start(src, line_start_of(*src.lines, *dash), *column);
    } else {
      // On its parent's dash line ("- - a") the item has no line to go
      // before: the new one goes there, in front of its dash.
      at_offset.position = *dash;
      at_offset.own_line = false;
      place.on_dash_line = true;
    }
    place.insert = std::move(at_offset);
  } else if (position == s.items.size() && is_written(s.items.back())) {
    const SourceRange& r = *range_of(s.items.back());
    // After the comment lines indented past the dashes that close the
    // last item's block.
    at_offset.position = new_lines_at(
        src,
        past_deeper_comments(src,
                             std::max(region_end_of(*src.lines, r.end, src.text),
                                      line_end_of(*src.lines, r.start, src.text.size())),
                             *column),
        *column);
    // New items at one offset go in the order they were added, so what
    // follows this one is the text's own lines.
    EditSource bytes = src;
    bytes.pieces = nullptr;
    place.around = neighbours_of(bytes, at_offset.position, at_offset.position, *column);
    place.around.after_block_scalar = false;
    place.insert = std::move(at_offset);
  } else if (const std::optional<SpliceEdit::InsertBesideLast> beside =
                 beside_last_added(s, owner, position, src)) {
    place.insert = *beside;
  } else if (const std::optional<AddedEntry> set =
                 find_added_item(sequence, std::min(position, s.items.size() - 1), 0, src);
             set && set->replaced) {
    // Before or after an item an earlier edit set to a collection: its
    // lines stand where the old item's stood. Those lines that begin with
    // the dashes of the items around it ("- - a") leave no place in front
    // of its own dash outside its new text: the item is written again.
    if (position < s.items.size() && !set->replaced->prefix.empty()) return place;
    at_offset.position = position < s.items.size() ? set->replaced->start : set->replaced->end;
    place.insert = std::move(at_offset);
  } else {
    // Items added before the first written one, which stands on its
    // parent's dash line, are in front of its dash there: so is this one.
    const auto written = std::find_if(s.items.begin(), s.items.end(), is_written);
    if (written != s.items.end() &&
        position <= static_cast<size_t>(written - s.items.begin())) {
      const std::optional<uint64_t> dash = dash_of(src, *written);
      if (!dash) return place;
      place.on_dash_line = line_indent_at(*src.lines, *dash, src.text) != *column;
    }
    // An added item at `position` that stands on the parent's dash line
    // (put there in front of the written item it moved down, which may be
    // gone since) has the new one in front of it there too.
    std::optional<AddedEntry> there;
    if (!place.on_dash_line && position < s.items.size() && !is_written(s.items[position])) {
      there = find_added_item(sequence, position, 0, src);
      place.on_dash_line = there && there->on_dash_line;
    } else if (position == s.items.size()) {
      there = find_added_item(sequence, position - 1, 0, src);
    }
    // Next to the added item at `position`, or after the last one: among
    // the insertions at its offset alone, which the search for it found
    // without reading the other items.
    if (!place.on_dash_line && there && !there->on_dash_line && !there->replaced) {
      const bool after = position == s.items.size();
      place.insert = SpliceEdit::InsertAmongAdded{
          {}, owner, there->ordinal + (after ? 1 : 0), there->count, true,
          there->insertion.position, 0, AddedItem{position, s.items.size() + 1}, there->run};
      place.spliceable = true;
      return place;
    }
    // Next to items earlier edits added: before the added item now at
    // `position`, or after the last added one. The sequence knows how many
    // it holds; those before `position` are counted on the shorter side of
    // it (the items past `position` move up anyway).
    assert(tallies_hold(s));
    const size_t added = s.items.size() - s.ranged_items;
    const auto unwritten = [](const Node& item) { return !is_written(item); };
    const auto at = s.items.begin() + static_cast<std::ptrdiff_t>(position);
    const size_t added_before =
        position <= s.items.size() / 2
            ? static_cast<size_t>(std::count_if(s.items.begin(), at, unwritten))
            : added - static_cast<size_t>(std::count_if(at, s.items.end(), unwritten));
    place.insert = SpliceEdit::InsertAmongAdded{
        {}, owner, added_before, added, !place.on_dash_line, std::nullopt, 0,
        AddedItem{position, s.items.size() + 1}};
  }
  place.spliceable = true;
  return place;
}

EditOutcome insert_item(Node& root, std::span<const PathSegment> path,
                        std::optional<int64_t> index, Node value, const EditSource* src,
                        const SchemaHandle& schema) {
  quote_for_schema(value, schema);
  auto walked = collect_path_nodes(root, path);
  if (!walked) return EditOutcome::failed(edit_path_error(root, path, walked.error()));
  const std::vector<Node*>& stack = walked.value();
  Node& target = *stack.back();
  if (target.kind() == NodeKind::Alias) {
    return EditOutcome::failed(EditError{EditError::CannotEditAlias{}});
  }
  Sequence* s = target.as_sequence();
  if (s == nullptr) return EditOutcome::failed(EditError{EditError::NotASequence{}});
  quote_like_neighbours(value, target);
  const auto size = static_cast<int64_t>(s->items.size());
  int64_t position = size;
  if (index) {
    position = *index < 0 ? *index + size : *index;
    if (position < 0 || position > size) {
      return EditOutcome::failed(
          EditError{EditError::IndexOutOfRange{std::nullopt, static_cast<uint64_t>(size)}});
    }
  }
  const auto at = static_cast<size_t>(position);
  EditOutcome out;
  if (s->items.empty()) {
    // No line to go after: the next flush writes the tree anew.
    push_item(*s, std::move(value));
    out.splice = SpliceEdit{SpliceEdit::Insert{}, false};
    return out;
  }
  ItemPlace place;
  // Items without a range (added or set anew by earlier edits) do not stop
  // the splice: a new item goes next to the added ones, and the pieces
  // refuse what they cannot place.
  if (src != nullptr && path_is_spliceable(stack)) {
    place = plan_item(target, *range_of(target), at, *src);
  }
  auto text = render_sequence_item(value, place.column, path.size(), place.style, place.around);
  if (!text) return EditOutcome::failed(EditError{EditError::Emit{text.error()}});
  if (place.on_dash_line && !onto_dash_line(text.value(), place.column)) {
    place.spliceable = false;
  }
  if (place.on_dash_line) {
    std::visit([&](auto& insert) { insert.indent_after = place.column; }, place.insert);
  }
  insert_item_at(*s, at, std::move(value));
  std::visit([&](auto& insert) { insert.text = std::move(text).value(); }, place.insert);
  std::visit([&](auto& insert) { out.splice = SpliceEdit{std::move(insert), place.spliceable}; },
             place.insert);
  return out;
}

}  // namespace

namespace {

// An item goes into a sequence inside an entry a merge brought in as a set
// inside one does: the entry becomes the mapping's own, after its own keys,
// where a load of the text puts it.
EditOutcome insert_following_merges(Node& root, std::span<const PathSegment> path,
                                    std::optional<int64_t> index, Node value,
                                    const EditSource* source, const SchemaHandle& schema) {
  return edit_following_merge_copies(root, path, path, source, [&](const EditSource* src) {
    if (std::optional<EditOutcome> out = edit_in_adopted_entry(root, path, path.size(), src, [&] {
          return insert_item(root, path, index, std::move(value), nullptr, schema);
        })) {
      return std::move(*out);
    }
    return insert_item(root, path, index, std::move(value), src, schema);
  }, FlowEditRequest{FlowEditRequest::Kind::kInsert, index});
}

}  // namespace

EditOutcome append_path(Node& root, std::span<const PathSegment> path, Node value,
                        const EditSource* source, const SchemaHandle& schema) {
  return insert_following_merges(root, path, std::nullopt, std::move(value), source, schema);
}

EditOutcome insert_path(Node& root, std::span<const PathSegment> path, int64_t index,
                        Node value, const EditSource* source, const SchemaHandle& schema) {
  return insert_following_merges(root, path, index, std::move(value), source, schema);
}

}  // namespace vesk
