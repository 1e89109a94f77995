#include "core/edit/document_edit.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/edit/edit_regions.h"
#include "core/edit/first_key_comment.h"
#include "core/edit/flow_entry_removal.h"
#include "core/edit/moved_anchors.h"
#include "core/edit/pinned_alias_keys.h"
#include "core/edit/neighbour_quotes.h"
#include "core/edit/repeated_key.h"
#include "core/edit/scalar_in_place.h"
#include "core/edit/unranged_entries.h"
#include "core/emit/emit_options.h"
#include "core/emit/emitter.h"
#include "core/load/merge.h"
#include "core/scalars/scalar_resolution.h"
#include "core/source/empty_document.h"
#include "core/source/explicit_keys.h"
#include "core/source/root_region.h"
#include "core/tree/alias_keys.h"
#include "core/tree/node_search.h"
#include "core/tree/orphaned_aliases.h"

namespace vesk {
namespace {

EditOutcome done(SpliceEdit::Replace change, bool spliceable) {
  EditOutcome out;
  out.splice = SpliceEdit{std::move(change), spliceable};
  return out;
}

EditOutcome done(SpliceEdit::Insert change, bool spliceable) {
  EditOutcome out;
  out.splice = SpliceEdit{std::move(change), spliceable};
  return out;
}

EditOutcome done(SpliceEdit::Delete change, bool spliceable) {
  EditOutcome out;
  out.splice = SpliceEdit{change, spliceable && change.start < change.end};
  return out;
}

EditOutcome done(SpliceEdit::Several change, bool spliceable) {
  EditOutcome out;
  out.splice = SpliceEdit{std::move(change), spliceable};
  return out;
}

// The parts of a change at several places: `first`, then `later`, whose
// first part starts no earlier than `first` ends.
SpliceEdit::Several several_parts(std::variant<SpliceEdit::Replace, SpliceEdit::Delete> first,
                                  std::vector<SpliceEdit::Delete> later) {
  const uint64_t end = std::visit([](const auto& part) { return part.end; }, first);
  SpliceEdit::Several out;
  out.parts.reserve(later.size() + 1);
  out.parts.push_back(std::move(first));
  for (SpliceEdit::Delete& part : later) {
    part.start = std::max(part.start, end);
    out.parts.push_back(part);
  }
  return out;
}


// The removal of the first entry or item of a collection written from the
// dash line of the item that holds it ("- name: x" then "  image: y"): the
// lines from its first through the indentation of the next sibling, `next`
// (on a later line, at the same column), give way to the dashes, so the
// next sibling moves up onto the dash line. When comment lines (the
// sibling's own) stand between the two, only the removed lines go and the
// dashes stay alone on their line ("-" then the comments and the sibling).
std::optional<SpliceEdit::Replace> lift_next_sibling(uint64_t first, uint64_t last,
                                                     uint64_t next, const EditSource& src) {
  const uint64_t line = line_start_in_pieces(src, first);
  const uint64_t next_line = line_start_of(*src.lines, next);
  if (next_line <= line || column_of(*src.lines, next) != column_of(*src.lines, first)) {
    return std::nullopt;
  }
  const uint64_t end = region_end_of(*src.lines, last, src.text);
  if (end <= line) return std::nullopt;
  std::string_view dashes = src.text.substr(line, first - line);
  for (uint64_t p = end; p < next_line; ++p) {
    const char c = src.text[p];
    if (c == ' ' || c == '\n' || c == '\r') continue;
    // Lines an earlier edit removed (a sibling between the two) are gone.
    if (src.pieces != nullptr && byte_removed(*src.pieces, p)) continue;
    while (dashes.ends_with(' ')) dashes.remove_suffix(1);
    return SpliceEdit::Replace{std::string(dashes) + "\n", line, end, std::nullopt};
  }
  return SpliceEdit::Replace{std::string(dashes), line, next, std::nullopt};
}

// A block scalar that keeps its final line breaks ("|+") takes blank lines
// written right below it into its value: written where such lines follow,
// the new value is double-quoted instead.
void keep_blank_lines_after(Node& value, uint64_t end, const EditSource& src) {
  Scalar* scalar = value.as_scalar();
  if (scalar == nullptr || scalar->chomping != ChompingMode::Keep ||
      (scalar->style != ScalarNotation::Literal && scalar->style != ScalarNotation::Folded)) {
    return;
  }
  if (end >= src.text.size() || past_joined_blank_lines(src, end) == end) return;
  scalar->style = ScalarNotation::DoubleQuoted;
  scalar->chomping = ChompingMode::Clip;
}

// Whether `removed` defines an anchor that a merge key may name ("<<: *a"):
// the tree holds copies where the text holds the alias, so no alias is
// left to take the anchor, and the text must be written from the tree (the
// mappings that merged it keep the values they had). `kept_root`: the
// removed node's own anchor went over to its replacement, a mapping, which
// the merges then name instead.
bool anchors_merged_elsewhere(const Node& removed, std::string_view text,
                              bool kept_root = false) {
  if (text.find("<<") == std::string_view::npos) return false;
  std::vector<const Node*> stack{&removed};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    const NodeMeta* meta = node->meta();
    if (kept_root && node == &removed) meta = nullptr;
    if (meta != nullptr && meta->anchor() && node->as_mapping() != nullptr &&
        text.find("*" + std::string(*meta->anchor())) != std::string_view::npos) {
      return true;
    }
    if (const Mapping* m = node->as_mapping()) {
      for (const auto& pair : m->pairs) stack.push_back(&pair.second);
    } else if (const Sequence* s = node->as_sequence()) {
      for (const Node& item : s->items) stack.push_back(&item);
    }
  }
  return false;
}

// Whether the text names an anchor that `removed` defined (its own anchor
// aside when `kept_root`) while `root` holds neither an alias of it nor a
// node that defines it: the alias stands in the value of a repeated key the
// load dropped, which the tree does not show, and it would name nothing.
// (A "<<" entry names an anchor without an alias in the tree too: callers
// ask only when no merge names the removed anchors.)
bool dropped_text_names_removed_anchor(const Node& root, const Node& removed,
                                       std::string_view text, bool kept_root) {
  // The text is searched only for the anchors the removed node defines:
  // an edit of a node without one must not read the whole text.
  bool named = false;
  any_node(removed, [&](const Node& node) {
    const NodeMeta* meta = node.meta();
    if (meta == nullptr || !meta->anchor() || (kept_root && &node == &removed)) return false;
    const std::string& name = *meta->anchor();
    if (text.find("*" + name) == std::string_view::npos) return false;
    named = !any_node(root, [&](const Node& n) {
      if (const Alias* alias = n.as_alias()) return alias->name == name;
      const NodeMeta* m = n.meta();
      return m != nullptr && m->anchor() && *m->anchor() == name;
    });
    return named;
  });
  return named;
}

// Whether the text aliases `name` and every alias of it is a "<<" entry's:
// the tree holds no alias of it, as a value or as a key (a merge's copies
// stand where the text has the entry).
bool only_merges_name(Node& root, const std::string& name, std::string_view text) {
  if (text.find("*" + name) == std::string_view::npos) return false;
  bool aliased = false;
  for_each_value(root, [&](Node& node) {
    if (const Alias* alias = node.as_alias(); alias != nullptr && alias->name == name) {
      aliased = true;
    }
  });
  const std::string_view names[] = {name};
  return !aliased && !alias_key_names_any(root, names);
}

// The mappings whose "<<" entries name `name`, in `root`.
std::vector<const Node*> mappings_merging(const Node& root, std::string_view name) {
  std::vector<const Node*> merging;
  any_node(root, [&](const Node& node) {
    const Mapping* m = node.as_mapping();
    const MergeRecord* record = m != nullptr ? m->meta.merge_record() : nullptr;
    if (record != nullptr) {
      const std::vector<std::string_view> names = record->names();
      if (std::find(names.begin(), names.end(), name) != names.end()) merging.push_back(&node);
    }
    return false;
  });
  return merging;
}

// The places of the copies an edit's removed anchors went to (`took`), to
// write again beside the edit's own change; none when a copy has no place of
// its own. Where a merge key names such an anchor too, the copy must come
// first in the text, which the splice checks (it leaves no alias, a "<<"
// entry's included, before its anchor).
std::vector<std::vector<PathSegment>> moved_places(const Node& root,
                                                   const std::vector<const Node*>& took) {
  if (took.empty()) return {};
  std::optional<std::vector<std::vector<PathSegment>>> places = moved_anchor_places(root, took);
  return places ? std::move(*places) : std::vector<std::vector<PathSegment>>{};
}

// The node the text holds right after the collection stack.back() (whose
// nodes `stack` reaches by `path`): the next entry's key or item of the
// nearest collection on the way that has one (a key by the pair that holds
// it, as rescue_orphaned_aliases takes places); null at the document's end.
const void* next_in_text_order(std::span<Node* const> stack, std::span<const PathSegment> path) {
  for (size_t i = stack.size() - 1; i-- > 0;) {
    const PathSegment& segment = path[i];
    if (const Mapping* m = stack[i]->as_mapping()) {
      const std::string* key = std::get_if<std::string>(&segment);
      if (key == nullptr) return nullptr;
      auto it = find_entry_by_text(*m, *key);
      if (it == m->pairs.end()) return nullptr;
      if (++it != m->pairs.end()) return &*it;
    } else if (const Sequence* q = stack[i]->as_sequence()) {
      const int64_t* position = std::get_if<int64_t>(&segment);
      if (position == nullptr) return nullptr;
      const int64_t size = static_cast<int64_t>(q->items.size());
      const int64_t index = *position < 0 ? *position + size : *position;
      if (index < 0 || index >= size) return nullptr;
      if (index + 1 < size) return &q->items[static_cast<size_t>(index + 1)];
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

EditError needs_mapping() {
  return EditError{EditError::Path{PathError{PathError::CreateNeedsMapping{}}}};
}

bool carried_anchor(const Node& fresh, const Node& old) {
  const NodeMeta* a = fresh.meta();
  const NodeMeta* b = old.meta();
  return a != nullptr && b != nullptr && a->anchor() && b->anchor() && *a->anchor() == *b->anchor();
}

// Adds `key` -> `value` as the last entry of the mapping stack.back(), the
// text inserted after its last written entry.
EditOutcome add_entry(std::span<Node* const> stack, Node key, Node value, bool flag,
                      const EditSource* src) {
  Node& target = *stack.back();
  if (const Scalar* k = key.as_scalar(); k != nullptr && target.as_mapping() != nullptr &&
                                         repeats_merge_entry(*target.as_mapping(), k->value.view())) {
    return EditOutcome::failed(EditError{EditError::MergeKeyExists{}});
  }
  const Insertion ins = plan_insertion(target, src);
  if (src != nullptr && ins.spliceable) keep_blank_lines_after(value, ins.position, *src);
  auto text = render_entry_text(key, value, ins.column, stack.size() - 1, ins.style, ins.around);
  if (!text) return EditOutcome::failed(EditError{EditError::Emit{text.error()}});
  target.as_mapping()->pairs.emplace(std::move(key), std::move(value));
  return done(SpliceEdit::Insert{std::move(text).value(), ins.position, ins.owner, true},
              flag && ins.spliceable);
}

// A key is text; one some reader would read as something else ("500",
// "true", "~", "yes", "<<") is quoted, as the dumper quotes it, so other
// readers of the file see text too.
Node key_node(std::string_view text) {
  Scalar key;
  key.value = SharedText(text);
  if (plain_scalar_needs_quotes(text)) key.style = ScalarNotation::DoubleQuoted;
  return Node(std::move(key));
}

// set with create_missing past the end of the existing path.
EditOutcome create_branch(Node& root, std::span<const PathSegment> path, Node value,
                          const EditSource* src) {
  std::vector<Node*> stack{&root};
  size_t first_missing = path.size();
  for (size_t i = 0; i < path.size(); ++i) {
    Node& current = *stack.back();
    if (current.kind() == NodeKind::Alias) {
      return EditOutcome::failed(EditError{EditError::CannotEditAlias{}});
    }
    if (const std::string* key = std::get_if<std::string>(&path[i])) {
      Mapping* m = current.as_mapping();
      if (m == nullptr) return EditOutcome::failed(needs_mapping());
      auto it = find_entry_by_text(*m, *key);
      if (it == m->pairs.end()) {
        if (alias_key_stands_for(root, *m, *key)) {
          return EditOutcome::failed(EditError{EditError::CannotEditAlias{}});
        }
        first_missing = i;
        break;
      }
      stack.push_back(&it.value());
      continue;
    }
    const int64_t position = std::get<int64_t>(path[i]);
    Sequence* s = current.as_sequence();
    if (s == nullptr) return EditOutcome::failed(needs_mapping());
    const int64_t size = static_cast<int64_t>(s->items.size());
    const int64_t index = position < 0 ? position + size : position;
    if (index < 0 || index >= size) {
      return EditOutcome::failed(
          EditError{EditError::IndexOutOfRange{position, static_cast<uint64_t>(size)}});
    }
    stack.push_back(&s->items[static_cast<size_t>(index)]);
  }
  if (first_missing == path.size()) return EditOutcome::failed(EditError{EditError::EditFailed{}});
  Node branch = std::move(value);
  for (size_t i = path.size(); i-- > first_missing + 1;) {
    const std::string* key = std::get_if<std::string>(&path[i]);
    if (key == nullptr) return EditOutcome::failed(needs_mapping());
    Mapping m;
    m.pairs.emplace(key_node(*key), std::move(branch));
    branch = Node(std::move(m));
  }
  const bool flag = src != nullptr && path_is_spliceable(stack);
  return add_entry(stack, key_node(std::get<std::string>(path[first_missing])),
                   std::move(branch), flag, src);
}

// Replaces stack.back() (the target, already on the stack) by `value`.
EditOutcome replace_target(Node& root, std::vector<Node*>& stack,
                           std::span<const PathSegment> path, Node value, bool flag,
                           const EditSource* src, const SchemaHandle& schema) {
  const size_t t = stack.size() - 1;
  Node& slot = *stack[t];
  // A value an earlier edit set has no range; its entry's lines are known.
  // An alias value's lines are its entry's, from the key on; comment lines
  // above it there are its own, which no new value carries.
  const Alias* alias = slot.as_alias();
  const bool target_ok =
      alias != nullptr ? key_at(stack, path, t) && !alias->lead
                       : range_of(slot) != nullptr || key_at(stack, path, t);
  // A key written at several places: the new value goes to the first, the
  // tree's, and the later places go.
  EntryLines lines;
  if (src != nullptr) lines = plan_entry_lines(stack, t, key_at(stack, path, t).get(), *src);
  const Region& region = lines.region;
  std::optional<SourceRange> rewritten = rewritten_range(stack, t);
  // An alias has no range (nor has the node the load moved to an alias's
  // place): where its lines end stands for it, so that new items an
  // earlier edit put before those lines (into the collection above) stay.
  if (written_as_alias(slot) && !region.replaced && region.spliceable) {
    rewritten = SourceRange{region.end, region.end};
  }
  // An item's sequence counts whatever node stands in its place.
  Sequence* holder = t > 0 ? stack[t - 1]->as_sequence() : nullptr;
  auto put = [&](Node node) {
    if (holder != nullptr) untally_item(*holder, slot);
    Node before = std::exchange(slot, std::move(node));
    if (holder != nullptr) tally_item(*holder, slot);
    return before;
  };
  Node old = put(Node());
  put(carry_node_metadata(std::move(value), old, schema));
  if (src != nullptr && src->may_merge && carried_anchor(slot, old) &&
      old.as_mapping() != nullptr && slot.as_mapping() == nullptr &&
      only_merges_name(root, *old.meta()->anchor(), src->text)) {
    // A node that is no mapping cannot be merged: the anchor stays with the
    // mapping, which moves into the first "<<" entry that names it.
    slot.meta()->anchor().reset();
  }
  if (src != nullptr && region.spliceable) keep_blank_lines_after(slot, region.end, *src);
  bool fits = true;
  auto text = render_region(stack, path, t, region.spliceable ? region : Region{}, fits);
  if (!text) {
    put(std::move(old));
    return EditOutcome::failed(EditError{EditError::Emit{text.error()}});
  }
  std::vector<const Node*> took;
  const bool merged =
      src != nullptr && src->may_merge &&
      anchors_merged_elsewhere(old, src->text,
                               carried_anchor(slot, old) && slot.as_mapping() != nullptr);
  const bool rescued =
      rescue_orphaned_aliases(root, old, carried_anchor(slot, old), &slot, std::nullopt, &took) ||
      merged;
  const bool dropped_named =
      src != nullptr && !merged &&
      dropped_text_names_removed_anchor(root, old, src->text, carried_anchor(slot, old));
  std::vector<std::vector<PathSegment>> moved = moved_places(root, took);
  // The anchor stays with a value no merge can take (an alias names it):
  // the mappings whose "<<" entries named it are written again where they
  // stand, their copies written out, as the tree holds them.
  if (merged && took.empty() && carried_anchor(slot, old) && slot.as_mapping() == nullptr) {
    const std::vector<const Node*> merging = mappings_merging(root, *old.meta()->anchor());
    if (!merging.empty()) {
      if (auto places = moved_anchor_places(root, merging)) moved = std::move(*places);
    }
  }
  // An anchored mapping only merges named goes into the first of them.
  std::optional<MergedAnchorMove> merged_anchor;
  if (merged && std::find(took.begin(), took.end(), nullptr) == took.end() && src->pieces != nullptr) {
    if (const NodeMeta* meta = old.meta(); meta != nullptr && meta->source_range) {
      merged_anchor = plan_merged_anchor_move(old, carried_anchor(slot, old),
                                              meta->source_range->start, src->text, *src->pieces);
    }
  }
  const bool spliceable = flag && target_ok && region.spliceable && fits && !dropped_named &&
                          (!rescued || !moved.empty() || merged_anchor);
  EditOutcome out =
      EditOutcome::spliced(entry_lines_change(std::move(lines), std::move(text).value(),
                                              rewritten, spliceable));
  // A collection set over an item has no range: later edits find its lines
  // by the piece the sequence owns.
  if (holder != nullptr && range_of(slot) == nullptr && slot.kind() != NodeKind::Alias) {
    if (auto* replace = std::get_if<SpliceEdit::Replace>(&out.splice.change)) {
      if (const OptionalSourceRange sequence = range_of(*stack[t - 1])) replace->owner = *sequence;
    }
  }
  out.confined = !rescued;
  out.moved_anchors = moved;
  out.merged_anchor = std::move(merged_anchor);
  return out;
}

EditOutcome set_in_tree(Node& root, std::span<const PathSegment> path, Node value,
                        bool create_missing, const EditSource* src,
                        const SchemaHandle& schema) {
  auto walked = collect_path_nodes(root, path.first(path.size() - 1));
  if (!walked) {
    if (create_missing && std::holds_alternative<PathError::MissingPath>(walked.error().value)) {
      return create_branch(root, path, std::move(value), src);
    }
    return EditOutcome::failed(edit_path_error(root, path, walked.error()));
  }
  std::vector<Node*> stack = std::move(walked).value();
  Node& parent = *stack.back();
  if (parent.kind() == NodeKind::Alias) {
    return EditOutcome::failed(EditError{EditError::CannotEditAlias{}});
  }
  const bool flag = src != nullptr && path_is_spliceable(stack);
  const PathSegment& last = path.back();
  if (const int64_t* position = std::get_if<int64_t>(&last)) {
    Sequence* s = parent.as_sequence();
    if (s == nullptr) return EditOutcome::failed(needs_mapping());
    const int64_t size = static_cast<int64_t>(s->items.size());
    const int64_t index = *position < 0 ? *position + size : *position;
    if (index < 0 || index >= size) {
      return EditOutcome::failed(
          EditError{EditError::IndexOutOfRange{*position, static_cast<uint64_t>(size)}});
    }
    stack.push_back(&s->items[static_cast<size_t>(index)]);
    return replace_target(root, stack, path, std::move(value), flag, src, schema);
  }
  const std::string& key = std::get<std::string>(last);
  Mapping* m = parent.as_mapping();
  if (m == nullptr) return EditOutcome::failed(needs_mapping());
  auto it = find_entry_by_text(*m, key);
  if (it == m->pairs.end()) {
    if (alias_key_stands_for(root, *m, key)) {
      return EditOutcome::failed(EditError{EditError::CannotEditAlias{}});
    }
    return add_entry(stack, key_node(key), std::move(value), flag, src);
  }
  if (is_merge_key(*it.key()) &&
      (value.as_mapping() != nullptr || value.as_sequence() != nullptr)) {
    // A plain "<<" still in the tree is an ordinary key (its value merged
    // nothing): under a mapping or a list, written plain, it would merge
    // them. Its key is written quoted from now on.
    Node quoted = clone_node(*it.key());
    quoted.as_scalar()->style = ScalarNotation::DoubleQuoted;
    const auto at = static_cast<size_t>(it - m->pairs.begin());
    Node kept = std::move(it.value());
    m->pairs.erase(it);
    insert_pair_at(m->pairs, at, std::move(quoted), std::move(kept));
    it = m->pairs.begin() + static_cast<std::ptrdiff_t>(at);
  }
  // An entry written in the text, or one an earlier edit added or a merge
  // key brought in (without a region: the flag comes out false).
  stack.push_back(&it.value());
  return replace_target(root, stack, path, std::move(value), flag, src, schema);
}


}  // namespace

EditOutcome EditOutcome::failed(EditError error) {
  EditOutcome out;
  out.failure = std::move(error);
  return out;
}

EditOutcome EditOutcome::spliced(std::optional<SpliceEdit> splice) {
  EditOutcome out;
  out.splice = splice ? std::move(*splice) : SpliceEdit{SpliceEdit::Delete{}, false};
  return out;
}

namespace {

// The parser's empty node, or a document of markers alone ("---"): a plain
// "~" that takes no text.
bool is_empty_root(const Node& root) {
  if (root.kind() == NodeKind::Null) return true;
  const Scalar* scalar = root.as_scalar();
  if (scalar == nullptr || scalar->style != ScalarNotation::Plain || scalar->meta.tag() ||
      scalar->meta.anchor()) {
    return false;
  }
  const OptionalSourceRange range = range_of(root);
  return scalar->value.view().empty() ||
         (scalar->value.view() == "~" && (range == nullptr || range->start == range->end));
}

// The first content of a document that had none, `text` being the new
// root's: written after the comment lines and markers the document holds,
// when that is all it holds, so that they stay. The tree is then reloaded
// from the new text, which gives the new nodes their places for later edits.
std::optional<EditOutcome> first_content_of_empty_document(std::string_view text,
                                                           const EditSource& source) {
  const std::optional<uint64_t> end = empty_document_end(source.text);
  if (!end) return std::nullopt;
  // An insertion on its own line starts one when the text does not end
  // with a line break.
  EditOutcome out = EditOutcome::spliced(
      SpliceEdit{SpliceEdit::Insert{std::string(text), *end, {}, true}, true});
  out.reload_tree = true;
  return out;
}

EditOutcome set_path_here(Node& root, std::span<const PathSegment> path, Node value,
                          bool create_missing, const EditSource* source,
                          const SchemaHandle& schema) {
  quote_for_schema(value, schema);
  if (path.empty()) {
    std::vector<Node*> stack{&root};
    const bool flag = source != nullptr && path_is_spliceable(stack);
    auto text = emit_document(value, emit_options_for(source != nullptr ? source->style
                                                                         : BlockStyle{}));
    if (!text) return EditOutcome::failed(EditError{EditError::Emit{text.error()}});
    const uint64_t length = source != nullptr ? source->text.size() : 0;
    // The root's own lines: a document of a stream keeps the others, and a
    // root on the "---" line keeps the marker.
    RootRegion region{0, length, {}, {}, false};
    if (const OptionalSourceRange r = range_of(root); r != nullptr && source != nullptr) {
      const NodeMeta* meta = root.meta();
      region = root_region(source->text, *source->lines, *r,
                           meta != nullptr && (meta->anchor() || meta->tag()));
    }
    const bool was_empty = is_empty_root(root);
    root = std::move(value);
    if (was_empty && source != nullptr) {
      if (auto fresh = first_content_of_empty_document(text.value(), *source)) return *fresh;
    }
    std::string new_text = root_region_text(region, std::move(text).value(), root);
    if (region.end <= region.start) {
      return done(SpliceEdit::Insert{std::move(new_text), region.start, {}, true}, flag);
    }
    return done(SpliceEdit::Replace{std::move(new_text), region.start, region.end,
                                    SourceRange{region.start, region.end}},
                flag);
  }
  // An empty document becomes a mapping for the edit; it stays empty when
  // the edit fails.
  // A document of markers alone ("---") holds the parser's empty node: a
  // plain "~" that takes no text.
  if (auto parents = collect_path_nodes(root, path.first(path.size() - 1))) {
    auto reached = collect_path_nodes(root, path);
    quote_like_neighbours(value, *parents.value().back(),
                          reached ? reached.value().back() : nullptr);
  }
  std::optional<Node> null_root;
  if (is_empty_root(root)) {
    null_root.emplace(std::move(root));
    root = Node(Mapping{});
  }
  if (std::optional<EditOutcome> out =
          edit_in_adopted_entry(root, path, path.size(), source, [&] {
            return set_in_tree(root, path, std::move(value), create_missing, nullptr, schema);
          })) {
    return std::move(*out);
  }
  // The nodes the path reaches now: an added entry among them is written
  // anew as a whole after the change.
  std::optional<AddedEntry> added;
  if (auto reached = collect_path_nodes(root, path)) {
    added = find_added_entry(reached.value(), path, source);
  } else if (auto parents = collect_path_nodes(root, path.first(path.size() - 1))) {
    added = find_added_entry(parents.value(), path, source);
  }
  EditOutcome out = set_in_tree(root, path, std::move(value), create_missing, source, schema);
  if (out.ok() && added) {
    auto stack = collect_path_nodes(root, path.first(added->index));
    out = EditOutcome::spliced(
        stack ? rewrite_added_entry(stack.value(), path, *added, false) : std::nullopt);
  }
  if (!out.ok() && null_root) root = std::move(*null_root);
  if (null_root && out.ok() && source != nullptr) {
    auto text = emit_document(root, emit_options_for(source->style));
    if (!text) return EditOutcome::failed(EditError{EditError::Emit{text.error()}});
    if (auto fresh = first_content_of_empty_document(text.value(), *source)) return *fresh;
  }
  if (null_root) out.splice.spliceable = false;
  return out;
}

// Whether the entry or item `segment` of `parent` comes right after one
// whose text ends with a block scalar that keeps its final line breaks.
bool follows_kept_block_scalar(const Node& parent, const PathSegment& segment) {
  if (const Sequence* s = parent.as_sequence()) {
    const int64_t* position = std::get_if<int64_t>(&segment);
    if (position == nullptr) return false;
    const auto size = static_cast<int64_t>(s->items.size());
    const int64_t index = *position < 0 ? *position + size : *position;
    return index > 0 && index < size &&
           ends_with_kept_block_scalar(s->items[static_cast<size_t>(index - 1)]);
  }
  const Mapping* m = parent.as_mapping();
  const std::string* key = std::get_if<std::string>(&segment);
  if (m == nullptr || key == nullptr) return false;
  auto it = find_entry_by_text(*m, *key);
  return it != m->pairs.end() && it != m->pairs.begin() &&
         ends_with_kept_block_scalar((it - 1).value());
}

EditOutcome delete_path_here(Node& root, std::span<const PathSegment> path,
                             const EditSource* src) {
  if (path.empty()) return EditOutcome::failed(EditError{EditError::EditFailed{}});
  auto walked = collect_path_nodes(root, path.first(path.size() - 1));
  if (!walked) return EditOutcome::failed(edit_path_error(root, path, walked.error()));
  std::vector<Node*> stack = std::move(walked).value();
  Node& parent = *stack.back();
  if (parent.kind() == NodeKind::Alias) {
    return EditOutcome::failed(EditError{EditError::CannotEditAlias{}});
  }
  bool flag = src != nullptr && path_is_spliceable(stack);
  const size_t t = stack.size();  // the removed node's stack position
  // Deleting inside an entry a merge key brought in makes the entry the
  // mapping's own (deleting the entry itself is left to a rewrite).
  if (std::optional<EditOutcome> out = edit_in_adopted_entry(
          root, path, path.size() - 1, src, [&] { return delete_path(root, path, nullptr); })) {
    return std::move(*out);
  }
  std::optional<AddedEntry> added;
  if (auto reached = collect_path_nodes(root, path)) {
    added = find_added_entry(reached.value(), path, src);
  }
  if (added) {
    // The tree change alone; the text follows from the added entry.
    const Mapping* holder = parent.as_mapping();
    std::optional<EntryLines> emptied_holder;
    if (added->index == t && holder != nullptr && holder->pairs.size() == 1 && t - 1 > 0) {
      emptied_holder = plan_entry_lines(stack, t - 1, key_at(stack, path, t - 1).get(), *src);
    }
    const std::optional<SourceRange> holder_range = rewritten_range(stack, t - 1);
    const bool below_kept_scalar = added->index == t && follows_kept_block_scalar(parent, path.back());
    EditOutcome out = delete_path(root, path, nullptr);
    // An alias elsewhere took an anchor the removed node defined: the text
    // must show that change too, which the added entry's alone does not.
    if (!out.ok() || !out.confined) return out;
    if (added->index == t && holder != nullptr && holder->pairs.empty()) {
      // The last entry gone: the holder's lines say it is empty ("m: {}"),
      // as they would after its written entries went.
      if (!emptied_holder || !emptied_holder->region.spliceable) return out;
      bool fits = true;
      auto text = render_region(stack, path, t - 1, emptied_holder->region, fits);
      if (!text) return EditOutcome::spliced(std::nullopt);
      return EditOutcome::spliced(
          entry_lines_change(std::move(*emptied_holder), std::move(text).value(), holder_range,
                             flag && fits));
    }
    if (const Sequence* items = parent.as_sequence();
        added->index == t && items != nullptr && items->items.empty()) {
      return EditOutcome::spliced(std::nullopt);  // the emptied sequence is written "[]"
    }
    if (added->index == t) {
      std::optional<SpliceEdit> removal = rewrite_added_entry(stack, path, *added, true);
      if (removal && below_kept_scalar) {
        if (auto* lines = std::get_if<SpliceEdit::Delete>(&removal->change)) {
          lines->end = past_joined_blank_lines(*src, lines->end);
        } else if (auto* piece = std::get_if<SpliceEdit::Rewrite>(&removal->change)) {
          piece->takes_blank_lines = true;
        }
      }
      return EditOutcome::spliced(std::move(removal));
    }
    auto again = collect_path_nodes(root, path.first(added->index));
    return EditOutcome::spliced(
        again ? rewrite_added_entry(again.value(), path, *added, false) : std::nullopt);
  }
  std::optional<std::pair<uint64_t, uint64_t>> span;
  std::optional<SpliceEdit::Replace> lifted;
  // The removal of every place of a key written more than once.
  std::optional<SpliceEdit::Several> repeated_removal;
  // The holder's region when the collection is left empty: the holder is
  // written anew.
  EntryLines emptied;
  std::optional<SourceRange> emptied_node;
  std::optional<SourceRange> removed_range;
  bool empties = false;
  bool own_lines_gone = false;
  auto on_dash_line = [&](uint64_t first) {
    return t - 1 > 0 &&
           line_indent_in_pieces(*src, first) < column_of(*src->lines, first);
  };
  Node removed;
  // Where the removed node stood, for the aliases that named its anchors
  // (see rescue_orphaned_aliases).
  const void* first_after = nullptr;
  std::optional<uint64_t> removed_at;
  // Worked out before the tree changes; applied after.
  auto plan_emptied = [&] {
    if (t - 1 == 0) {
      flag = false;  // an emptied root is written anew
    } else if (src != nullptr) {
      emptied = plan_entry_lines(stack, t - 1, key_at(stack, path, t - 1).get(), *src);
      emptied_node = rewritten_range(stack, t - 1);
    }
  };
  if (const int64_t* position = std::get_if<int64_t>(&path.back())) {
    Sequence* s = parent.as_sequence();
    if (s == nullptr) return EditOutcome::failed(EditError{EditError::MissingPath{}});
    const int64_t size = static_cast<int64_t>(s->items.size());
    const int64_t index = *position < 0 ? *position + size : *position;
    if (index < 0 || index >= size) {
      return EditOutcome::failed(
          EditError{EditError::IndexOutOfRange{std::nullopt, static_cast<uint64_t>(size)}});
    }
    Node& item = s->items[static_cast<size_t>(index)];
    if (src != nullptr) {
      const OptionalSourceRange r = range_of(item);
      std::optional<uint64_t> dash = r != nullptr ? dash_of(*src, item) : std::nullopt;
      // An item written anew with a node around it has no lines of its own.
      if (dash && inside_rewritten_node(*src, SourceRange{*dash, *dash + 1})) {
        own_lines_gone = true;
        dash.reset();
      }
      if (dash) span = deletion_span(*dash, r->end, column_of(*src->lines, *dash), *src);
      // (The item above may end in a repeated key's later place, which the
      // tree does not show: its text is read too.)
      if (span && index > 0 &&
          (ends_with_kept_block_scalar(s->items[index - 1]) ||
           (past_joined_blank_lines(*src, span->second) != span->second &&
            after_kept_block_scalar(*src, span->first, column_of(*src->lines, *dash))))) {
        span->second = past_joined_blank_lines(*src, span->second);
      } else if (span && dash && index > 0 && ends_with_block_scalar(s->items[index - 1])) {
        span->second =
            past_wide_blank_lines(src->text, span->second, column_of(*src->lines, dash.value()));
      }
    }
    if (const OptionalSourceRange r = range_of(item)) removed_range = *r;
    std::optional<uint64_t> dash;
    if (src != nullptr && !span && !own_lines_gone) dash = dash_of(*src, item);
    if (dash && on_dash_line(*dash) && index == 0 && s->items.size() > 1) {
      const Node& next_item = s->items[1];
      if (const std::optional<uint64_t> next = dash_of(*src, next_item)) {
        lifted = lift_next_sibling(*dash, range_of(item)->end, *next, *src);
      }
    }
    empties = s->items.size() == 1;
    if (empties) plan_emptied();
    removed = erase_item_at(*s, static_cast<size_t>(index));
    if (static_cast<size_t>(index) < s->items.size()) first_after = &s->items[static_cast<size_t>(index)];
  } else {
    Mapping* m = parent.as_mapping();
    if (m == nullptr) return EditOutcome::failed(EditError{EditError::MissingPath{}});
    auto it = find_entry_by_text(*m, std::get<std::string>(path.back()));
    if (it == m->pairs.end()) {
      if (alias_key_stands_for(root, *m, std::get<std::string>(path.back()))) {
        return EditOutcome::failed(EditError{EditError::CannotEditAlias{}});
      }
      return EditOutcome::failed(EditError{EditError::MissingPath{}});
    }
    const OptionalSourceRange kr = range_of(*it.key());
    // An entry written anew with a node around it has no lines of its own.
    own_lines_gone = src != nullptr && kr != nullptr && inside_rewritten_node(*src, *kr);
    if (src != nullptr && kr != nullptr && !own_lines_gone) {
      uint64_t last = kr->end;
      // A value written as an alias may stand on lines below its key ("? k"
      // then ": *a"), which no range tells.
      const bool alias_text = written_as_alias(it->second);
      if (!alias_text) {
        if (const OptionalSourceRange vr = range_of(it->second)) {
          last = std::max(last, past_empty_value(src->text, vr->start, vr->end));
        }
      }
      const uint64_t first = entry_start(src->text, *src->lines, kr->start);
      if (alias_text) {
        last = std::max(last, past_value_indicator(src->text, *src->lines, kr->end,
                                                   column_of(*src->lines, first)));
        last = std::max(last, past_alias_value(*src, region_end_of(*src->lines, last, src->text),
                                               column_of(*src->lines, first)));
      }
      if (!spans_other_entries(*it.key(), it->second, *src)) {
        span = deletion_span(first, last, column_of(*src->lines, first), *src);
        if (span && !alias_text && range_of(it->second) == nullptr) {
          // The comment lines indented into the block of the value's new
          // text go with it, as they do with the lines of a written value.
          span->second = past_deeper_comments(
              *src,
              past_rewritten_value(*src, line_start_of(*src->lines, first), first, span->second),
              column_of(*src->lines, first));
        }
      } else if (auto places = repeated_key_places(*it.key(), it->second, *src)) {
        // Every place of the key goes: the first (the next entry lifted onto
        // an enclosing item's dash line, as for a first entry alone) and the
        // later ones.
        const KeyPlace& at = places->front();
        std::optional<std::variant<SpliceEdit::Replace, SpliceEdit::Delete>> first_part;
        if (on_dash_line(at.entry)) {
          // The next entry the tree holds, which an earlier removal of the
          // one the text shows there may have made another.
          const OptionalSourceRange nr =
              it + 1 != m->pairs.end() ? range_of(*(it + 1).key()) : OptionalSourceRange();
          const std::optional<uint64_t> next =
              nr != nullptr ? std::optional<uint64_t>(entry_start(src->text, *src->lines, nr->start))
                            : std::nullopt;
          if (at.next && next && *next < (*places)[1].entry) {
            if (auto lift = lift_next_sibling(at.entry, at.last, *next, *src)) {
              // It rewrites the dash line alone: items an earlier edit put
              // before that line stay.
              lift->node = SourceRange{at.entry, at.entry};
              first_part = std::move(*lift);
            }
          }
        } else if (auto first_span =
                       deletion_span(at.entry, at.last, column_of(*src->lines, at.entry), *src)) {
          if (it != m->pairs.begin() && ends_with_kept_block_scalar((it - 1).value())) {
            first_span->second = past_joined_blank_lines(*src, first_span->second);
          }
          first_part = SpliceEdit::Delete{first_span->first, first_span->second,
                                          SourceRange{first_span->first, first_span->first}};
        }
        auto later = later_places_removed(*places, *range_of(it->second), *src, true);
        if (first_part && later) repeated_removal = several_parts(std::move(*first_part), *later);
      }
      if (span && past_joined_blank_lines(*src, span->second) != span->second &&
          ((it != m->pairs.begin() && ends_with_kept_block_scalar((it - 1).value())) ||
           after_kept_block_scalar(*src, span->first, column_of(*src->lines, span->first)))) {
        span->second = past_joined_blank_lines(*src, span->second);
      } else if (span && it != m->pairs.begin() && ends_with_block_scalar((it - 1).value())) {
        span->second =
            past_wide_blank_lines(src->text, span->second, column_of(*src->lines, first));
      }
    }
    // Insertions into the removed value go with it. A value without a range
    // (an alias, or a node an earlier edit set, whose new text the deleted
    // lines hold) has none; entries added after it into its mapping stay.
    if (const OptionalSourceRange r = range_of(it->second); r != nullptr &&
                                                     it->second.kind() != NodeKind::Alias) {
      removed_range = *r;
    } else if (kr != nullptr) {
      removed_range = SourceRange{kr->end, kr->end};
    }
    if (src != nullptr && kr != nullptr && !span && !own_lines_gone && it == m->pairs.begin() &&
        m->pairs.size() > 1 && !spans_other_entries(*it.key(), it->second, *src)) {
      const uint64_t first = entry_start(src->text, *src->lines, kr->start);
      const OptionalSourceRange nr = range_of(*(it + 1).key());
      uint64_t last = kr->end;
      if (const OptionalSourceRange vr = range_of(it->second)) last = std::max(last, vr->end);
      if (it->second.kind() == NodeKind::Alias) {
        last = std::max(last, past_value_indicator(src->text, *src->lines, kr->end,
                                                   column_of(*src->lines, first)));
      }
      if (on_dash_line(first) && nr != nullptr &&
          !spans_other_entries(*it.key(), it->second, *src)) {
        lifted = lift_next_sibling(
            first, last, entry_start(src->text, *src->lines, nr->start), *src);
      }
    }
    // A mapping that merges keeps its "<<" entry in the text, and what it
    // brings in shows through where its last own key goes.
    empties = m->pairs.size() == 1 &&
              !(src != nullptr && src->may_merge && keeps_merge_entry(root, path, src->text, src->merge_spots));
    if (empties) plan_emptied();
    // The key goes too, with any anchor it defines.
    const auto at = static_cast<size_t>(it - m->pairs.begin());
    Sequence entry;
    push_item(entry, clone_node(*it.key()));
    push_item(entry, std::move(it.value()));
    if (kr != nullptr) removed_at = kr->start;
    removed = Node(std::move(entry));
    m->pairs.erase(it);
    if (at == 0) give_first_key_lines_to_mapping(parent);
    if (at < m->pairs.size()) first_after = &*m->pairs.nth(at);
  }
  // The place of the last entry or item of its collection is where the
  // node after that collection stands (an alias there carries no range).
  if (first_after == nullptr) first_after = next_in_text_order(stack, path);
  std::vector<const Node*> took;
  const bool merged =
      src != nullptr && src->may_merge && anchors_merged_elsewhere(removed, src->text);
  const bool rescued =
      rescue_orphaned_aliases(root, removed, false, first_after, removed_at, &took) || merged;
  // An anchor moved to an alias's place changed the tree outside the
  // deleted node's parent: the aliases' places are written again after
  // the removal, or else the whole document.
  std::vector<std::vector<PathSegment>> moved = moved_places(root, took);
  // An anchored mapping only merges named goes into the first of them.
  std::optional<MergedAnchorMove> merged_anchor;
  if (!removed_at && removed_range) removed_at = removed_range->start;
  // (Aliases after it that took the anchor stay aliases in the text: a load
  // makes them the copies they are in the tree.)
  if (merged && std::find(took.begin(), took.end(), nullptr) == took.end() && removed_at && src->pieces != nullptr) {
    merged_anchor = plan_merged_anchor_move(removed, false, *removed_at, src->text, *src->pieces);
  }
  const bool movable =
      (!rescued || !moved.empty() || merged_anchor) &&
      !(src != nullptr && !merged &&
        dropped_text_names_removed_anchor(root, removed, src->text, false));
  auto confined = [&](auto change, bool spliceable) {
    EditOutcome out = done(std::move(change), spliceable);
    out.confined = !rescued;
    out.moved_anchors = std::move(moved);
    out.merged_anchor = std::move(merged_anchor);
    return out;
  };
  if (empties && t - 1 > 0) {
    // An empty collection is written "{}" or "[]", which reads back in flow
    // style: later edits of it must take it as the text shows it.
    if (Mapping* m = parent.as_mapping()) m->set_flow_style(true);
    if (Sequence* s = parent.as_sequence()) s->flow_style = true;
    bool fits = true;
    auto text =
        render_region(stack, path, t - 1, emptied.region.spliceable ? emptied.region : Region{},
                      fits);
    if (!text) return confined(SpliceEdit::Delete{}, false);
    const bool spliceable = flag && emptied.region.spliceable && fits && movable;
    EditOutcome out = EditOutcome::spliced(
        entry_lines_change(std::move(emptied), std::move(text).value(), emptied_node, spliceable));
    out.confined = !rescued;
    out.moved_anchors = std::move(moved);
    out.merged_anchor = std::move(merged_anchor);
    return out;
  }
  if (repeated_removal) return confined(std::move(*repeated_removal), flag && movable);
  if (lifted) {
    lifted->node = removed_range;
    return confined(std::move(*lifted), flag && movable);
  }
  if (!span) return confined(SpliceEdit::Delete{}, false);
  return confined(SpliceEdit::Delete{span->first, span->second, removed_range}, flag && movable);
}

}  // namespace

bool inside_alias_key(Node& root, std::span<const PathSegment> path) {
  for (size_t length = path.size() + 1; length-- > 0;) {
    auto walked = collect_path_nodes(root, path.first(length));
    if (!walked) continue;
    std::vector<std::string_view> anchors;
    for (const Node* node : walked.value()) {
      const NodeMeta* meta = node->meta();
      if (meta != nullptr && meta->anchor()) anchors.push_back(*meta->anchor());
    }
    return alias_key_names_any(root, anchors);
  }
  return false;
}

// An edit inside an anchored mapping whose pairs merge keys copied is
// spliced like any other; the tree's copies do not follow it, the text's
// merges do, so the caller reloads the tree from the spliced text.
EditOutcome set_path(Node& root, std::span<const PathSegment> path, Node value,
                     bool create_missing, const EditSource* source, const SchemaHandle& schema) {
  const auto parent = path.first(path.empty() ? 0 : path.size() - 1);
  // A scalar over a scalar on one line: only the old scalar's bytes change.
  std::optional<OldScalar> in_place =
      source != nullptr ? scalar_in_place(root, path, source->text) : std::nullopt;
  // A scalar an earlier edit set over a collection holds that collection's
  // range, while its text went into the entry's lines written anew: its
  // bytes are no longer its own to replace.
  if (in_place && source->pieces != nullptr &&
      !bytes_stand_whole(*source->pieces, in_place->range.start, in_place->range.end)) {
    in_place.reset();
  }
  PinnedAliasKeys pins = PinnedAliasKeys::before_set(root, path, value);
  EditOutcome out =
      edit_following_merge_copies(root, path, parent, source, [&](const EditSource* src) {
        return set_path_here(root, path, std::move(value), create_missing, src, schema);
      }, FlowEditRequest{FlowEditRequest::Kind::kSet, std::nullopt});
  if (in_place && out.ok() && out.splice.spliceable &&
      (std::holds_alternative<SpliceEdit::Replace>(out.splice.change) ||
       std::holds_alternative<SpliceEdit::Several>(out.splice.change))) {
    if (std::optional<SpliceEdit> scalar = rewrite_scalar_in_place(root, path, *in_place)) {
      out.splice = std::move(*scalar);
    }
  }
  std::move(pins).finish(root, out);
  return out;
}

EditOutcome delete_path(Node& root, std::span<const PathSegment> path, const EditSource* source) {
  const auto parent = path.first(path.empty() ? 0 : path.size() - 1);
  if (source != nullptr) {
    // An entry of a flow mapping goes with its bytes alone; written again,
    // the mapping would lose its merge keys.
    const bool merging = source->may_merge && (changes_merge_source(root, path) ||
                                               in_merging_mapping(root, path, source->text, source->merge_spots));
    if (std::optional<SpliceEdit> removal = remove_flow_entry(root, path, *source)) {
      EditOutcome out = EditOutcome::spliced(std::move(*removal));
      out.reload_tree = merging;
      out.container.assign(parent.begin(), parent.end());
      return out;
    }
  }
  return edit_following_merge_copies(root, path, parent, source, [&](const EditSource* src) {
    return delete_path_here(root, path, src);
  }, FlowEditRequest{FlowEditRequest::Kind::kDelete, std::nullopt});
}

}  // namespace vesk
