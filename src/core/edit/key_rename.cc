#include "core/edit/key_rename.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/edit/pinned_alias_keys.h"
#include "core/edit/repeated_key.h"
#include "core/edit/unranged_entries.h"
#include "core/emit/emitter.h"
#include "core/load/merge.h"
#include "core/source/block_layout.h"
#include "core/scalars/scalar_resolution.h"
#include "core/source/line_index.h"
#include "core/tree/alias_keys.h"

namespace vesk {
namespace {

// The new key text, quoted where some reader would read it as something
// else ("<<" would become a merge), as every writer quotes it.
Node plain_key(std::string_view text) {
  Scalar key;
  key.value = SharedText(text);
  if (plain_scalar_needs_quotes(text)) key.style = ScalarNotation::DoubleQuoted;
  return Node(std::move(key));
}

// The new key text, in a flow mapping in the quotes `old` was written in
// ("\"name\"" in a JSON document), else plain as plain_key writes it.
Node key_in_style_of(const Node& old, std::string_view text, bool in_flow) {
  Node key = plain_key(text);
  const Scalar* before = in_flow ? old.as_scalar() : nullptr;
  Scalar* after = key.as_scalar();
  if (before != nullptr && after->style == ScalarNotation::Plain &&
      (before->style == ScalarNotation::SingleQuoted ||
       before->style == ScalarNotation::DoubleQuoted)) {
    after->style = before->style;
  }
  return key;
}

// The key that replaces `old`: the new text, in `old`'s quotes, with its
// anchor, comments and place in the text.
Node renamed_key(const Node& old, std::string_view text, bool in_flow) {
  Node key = key_in_style_of(old, text, in_flow);
  if (const NodeMeta* meta = old.meta()) {
    key.meta()->comment() = meta->comment();
    key.meta()->anchor() = meta->anchor();
    key.meta()->source_range = meta->source_range;
  }
  return key;
}

// The new key's text in place of the old key's bytes: a rename changes
// the key alone, whatever the value (a block scalar's body, a long plain
// scalar's folded lines, the spacing and comment after the colon stay as
// written). None when the key is not on one line of its own text, when an
// earlier edit rewrote its line around it, or when the writer would not put
// the new key on the line ("? key" form).
std::optional<std::string> renamed_key_text(std::string_view new_text, const Node& old_key,
                                            const EditSource& src, bool in_flow = false) {
  const OptionalSourceRange kr = range_of(old_key);
  if (kr == nullptr || kr->end <= kr->start) return std::nullopt;
  const uint64_t line = line_start_of(*src.lines, kr->start);
  const uint64_t line_end = line_end_of(*src.lines, kr->start, src.text.size());
  if (kr->end > line_end || !is_unedited(src, line, kr->start) ||
      !is_unedited(src, kr->end, line_end)) {
    return std::nullopt;
  }
  // An anchor written on the key that the tree's key does not carry: a
  // repeated key's first key defined it, and the load gave the anchored
  // node to the alias that names it. The text's anchor would name the new
  // key, the tree's the old one.
  // So is an alias key that the load gave the anchored node (its text
  // names the anchor, which the new key does not carry).
  // (The tree's key may carry another anchor: a later place's, written on
  // that place's key.)
  const uint64_t properties = start_before_properties(src.text, *src.lines, kr->start);
  const std::string_view written = src.text.substr(properties, kr->start - properties);
  if (const size_t amp = written.find('&'); amp != std::string_view::npos) {
    size_t end = amp + 1;
    while (end < written.size() && written[end] != ' ' && written[end] != '\t') ++end;
    const NodeMeta* meta = old_key.meta();
    const std::string_view name = written.substr(amp + 1, end - amp - 1);
    if (meta == nullptr || !meta->anchor() || *meta->anchor() != name) return std::nullopt;
  }
  if (src.text[kr->start] == '*') return std::nullopt;
  auto entry =
      render_mapping_entry(key_in_style_of(old_key, new_text, in_flow), Node(Null{}), 0, 0,
                           BlockStyle{});
  constexpr std::string_view kTail = ": null\n";
  if (!entry) return std::nullopt;
  const std::string& text = entry.value();
  if (text.size() <= kTail.size() || !text.ends_with(kTail) ||
      text.find('\n') != text.size() - 1) {
    return std::nullopt;
  }
  return text.substr(0, text.size() - kTail.size());
}

// The new key's text in place of the key at every place it is written,
// when it is written at several (repeated_key.h) and each of their lines
// stands as written.
std::optional<SpliceEdit::Several> renamed_at_places(std::string_view new_text,
                                                     const Node& old_key, const Node& value,
                                                     const EditSource& src) {
  const std::optional<std::vector<KeyPlace>> places = repeated_key_places(old_key, value, src);
  if (!places) return std::nullopt;
  const std::optional<std::string> text = renamed_key_text(new_text, old_key, src);
  if (!text) return std::nullopt;
  SpliceEdit::Several out;
  for (const KeyPlace& place : *places) {
    const uint64_t line = line_start_of(*src.lines, place.key);
    const uint64_t line_end = line_end_of(*src.lines, place.key, src.text.size());
    if (!is_unedited(src, line, place.key) || !is_unedited(src, place.key_end, line_end)) {
      return std::nullopt;
    }
    out.parts.push_back(SpliceEdit::Replace{*text, place.key, place.key_end,
                                            SourceRange{place.key, place.key}});
  }
  return out;
}

// Puts `key` at `position` of `m` in place of the key there; the value
// stays. The caller has checked that no other entry has that key.
void replace_entry_key(Mapping& m, size_t position, Node key) {
  m.pairs.replace_key(position, std::move(key));
}


EditOutcome rename_here(Node& root, std::span<const PathSegment> path, std::string_view new_key,
                        const EditSource* src) {
  if (path.empty()) return EditOutcome::failed(EditError{EditError::CannotRenameRoot{}});
  auto walked = collect_path_nodes(root, path.first(path.size() - 1));
  if (!walked) return EditOutcome::failed(edit_path_error(root, path, walked.error()));
  std::vector<Node*> stack = std::move(walked).value();
  Node& parent = *stack.back();
  if (parent.kind() == NodeKind::Alias) {
    return EditOutcome::failed(EditError{EditError::CannotEditAlias{}});
  }
  Mapping* m = parent.as_mapping();
  const std::string* old_text = std::get_if<std::string>(&path.back());
  if (m == nullptr || old_text == nullptr) {
    return EditOutcome::failed(EditError{EditError::CannotRenameComplexKey{}});
  }
  auto it = find_entry_by_text(*m, *old_text);
  if (it == m->pairs.end()) {
    if (alias_key_stands_for(root, *m, *old_text)) {
      return EditOutcome::failed(EditError{EditError::CannotEditAlias{}});
    }
    return EditOutcome::failed(EditError{EditError::MissingPath{}});
  }
  Node key = renamed_key(*it.key(), new_key, m->flow_style());
  // Another entry with the new text, or one the new key would equal (an
  // alias key that stands for it too).
  auto same_text = find_entry_by_text(*m, new_key);
  auto same_key = m->pairs.find(key);
  if ((same_text != m->pairs.end() && same_text != it) ||
      (same_key != m->pairs.end() && same_key != it) ||
      alias_key_stands_for(root, *m, new_key) || repeats_merge_entry(*m, new_key)) {
    return EditOutcome::failed(EditError{EditError::RenameKeyExists{}});
  }
  // Worked out from the tree as it is; the text is rendered once the entry
  // has its new key.
  // The entry's own lines are rewritten, whatever its value holds: a flow
  // collection, an alias or a value an earlier edit set is rendered with
  // the key (or stays, when the key alone changes), so only the path to
  // the mapping decides.
  const bool flag = src != nullptr && path_is_spliceable(stack);
  const size_t t = stack.size();
  stack.push_back(&it.value());
  EntryLines lines;
  if (src != nullptr) lines = plan_entry_lines(stack, t, it.key().get(), *src);
  const Region& region = lines.region;
  const std::optional<SourceRange> rewritten = rewritten_range(stack, t);
  const std::optional<AddedEntry> added = find_added_entry(stack, path, src);
  std::optional<std::string> key_text;
  // A key written at several places is renamed at each of them.
  std::optional<SpliceEdit::Several> at_places;
  if (src != nullptr && region.spliceable && !spans_other_entries(*it.key(), it->second, *src)) {
    key_text = renamed_key_text(new_key, *it.key(), *src);
  } else if (src != nullptr && !added) {
    at_places = renamed_at_places(new_key, *it.key(), it->second, *src);
  }
  const std::optional<SourceRange> key_range = key.meta()->source_range;
  const auto position = static_cast<size_t>(it - m->pairs.begin());
  Node old_key = clone_node(*it.key());
  replace_entry_key(*m, position, std::move(key));

  std::vector<PathSegment> renamed(path.begin(), path.end());
  renamed.back() = std::string(new_key);
  auto again = collect_path_nodes(root, renamed);
  if (!again) {
    replace_entry_key(*m, position, std::move(old_key));
    return EditOutcome::failed(EditError{EditError::Internal{"renamed entry not found"}});
  }
  if (added) {
    // An entry an earlier edit added, or one inside it: that entry's text
    // is written anew.
    auto holder =
        collect_path_nodes(root, std::span<const PathSegment>(renamed).first(added->index));
    if (!holder) return EditOutcome::spliced(std::nullopt);
    return EditOutcome::spliced(rewrite_added_entry(holder.value(), renamed, *added, false));
  }
  bool fits = true;
  auto text = render_region(again.value(), renamed, t, region.spliceable ? region : Region{}, fits);
  if (!text) {
    replace_entry_key(*m, position, std::move(old_key));
    return EditOutcome::failed(EditError{EditError::Emit{text.error()}});
  }
  EditOutcome out;
  if (at_places) {
    out.splice = SpliceEdit{std::move(*at_places), flag};
    return out;
  }
  if (key_text) {
    out.splice = SpliceEdit{
        SpliceEdit::Replace{std::move(*key_text), key_range->start, key_range->end, key_range},
        flag};
    return out;
  }
  const bool spliceable = flag && region.spliceable && fits;
  out.splice = entry_lines_change(std::move(lines), std::move(text).value(), rewritten, spliceable);
  return out;
}

// The rename of a key of a flow mapping as the key's bytes alone, when the
// new key reads the same in flow context: the mapping is not written again,
// so what the tree does not hold (a merge key, the layout) stays.
std::optional<EditOutcome> rename_in_flow_mapping(Node& root, std::span<const PathSegment> path,
                                                  std::string_view new_key,
                                                  const EditSource& src) {
  if (path.empty()) return std::nullopt;
  auto walked = collect_path_nodes(root, path.first(path.size() - 1));
  if (!walked) return std::nullopt;
  Mapping* m = walked.value().back()->as_mapping();
  const std::string* old_text = std::get_if<std::string>(&path.back());
  if (m == nullptr || !m->flow_style() || old_text == nullptr) return std::nullopt;
  auto it = find_entry_by_text(*m, *old_text);
  if (it == m->pairs.end() || it.key()->as_scalar() == nullptr) return std::nullopt;
  const OptionalSourceRange kr = range_of(*it.key());
  if (kr == nullptr) return std::nullopt;
  for (const Node* node : walked.value()) {
    if (node->kind() == NodeKind::Alias || range_of(*node) == nullptr) return std::nullopt;
  }
  std::optional<std::string> text = renamed_key_text(new_key, *it.key(), src, true);
  if (!text || text->empty()) return std::nullopt;
  if ((*text)[0] != '"' && (*text)[0] != '\'' &&
      text->find_first_of(",[]{}") != std::string::npos) {
    return std::nullopt;
  }
  Node key = renamed_key(*it.key(), new_key, m->flow_style());
  if (auto same = find_entry_by_text(*m, new_key);
      (same != m->pairs.end() && same != it) || alias_key_stands_for(root, *m, new_key) ||
      repeats_merge_entry(*m, new_key)) {
    return EditOutcome::failed(EditError{EditError::RenameKeyExists{}});
  }
  if (auto same = m->pairs.find(key); same != m->pairs.end() && same != it) {
    return EditOutcome::failed(EditError{EditError::RenameKeyExists{}});
  }
  const SourceRange range = *kr;
  replace_entry_key(*m, static_cast<size_t>(it - m->pairs.begin()), std::move(key));
  EditOutcome out;
  out.splice = SpliceEdit{SpliceEdit::Replace{std::move(*text), range.start, range.end, range},
                          true};
  return out;
}

}  // namespace

namespace {

EditOutcome rename_entry(Node& root, std::span<const PathSegment> path, std::string_view new_key,
                         const EditSource* source) {
  const auto parent = path.first(path.empty() ? 0 : path.size() - 1);
  if (source != nullptr) {
    const bool merging = source->may_merge && (changes_merge_source(root, path) ||
                                               in_merging_mapping(root, path, source->text, source->merge_spots));
    if (std::optional<EditOutcome> out = rename_in_flow_mapping(root, path, new_key, *source)) {
      out->reload_tree = out->ok() && merging;
      out->container.assign(parent.begin(), parent.end());
      return std::move(*out);
    }
  }
  return edit_following_merge_copies(root, path, parent, source, [&](const EditSource* src) {
    // As a set or a removal inside such an entry does, so that the tree
    // keeps the order its text loads in.
    if (std::optional<EditOutcome> out =
            edit_in_adopted_entry(root, path, parent.size(), src,
                                  [&] { return rename_here(root, path, new_key, nullptr); })) {
      return std::move(*out);
    }
    return rename_here(root, path, new_key, src);
  }, FlowEditRequest{FlowEditRequest::Kind::kRename, std::nullopt});
}

}  // namespace

EditOutcome rename_path(Node& root, std::span<const PathSegment> path, std::string_view new_key,
                        const EditSource* source) {
  PinnedAliasKeys pins = PinnedAliasKeys::before_rename(root, path, new_key);
  EditOutcome out = rename_entry(root, path, new_key, source);
  std::move(pins).finish(root, out);
  return out;
}

}  // namespace vesk
