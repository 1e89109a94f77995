#include "core/document_edit.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/emit_options.h"
#include "core/emitter.h"

namespace vesk {
namespace {

const SourceRange* range_of(const Node& node) {
  const NodeMeta* meta = node.meta();
  return meta != nullptr && meta->source_range ? &*meta->source_range : nullptr;
}

EditOutcome failure(EditError error) {
  EditOutcome out;
  out.failure = std::move(error);
  return out;
}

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

EditError needs_mapping() {
  return EditError{EditError::Path{PathError{PathError::CreateNeedsMapping{}}}};
}

bool is_open_block(const Node& node) {
  if (const Mapping* m = node.as_mapping()) return !m->flow_style && !m->pairs.empty();
  if (const Sequence* s = node.as_sequence()) return !s->flow_style && !s->items.empty();
  return false;
}

bool has_standalone_comment(const Node& node) {
  const NodeMeta* meta = node.meta();
  return meta != nullptr && meta->comment && meta->comment->standalone;
}

void drop_standalone_comment(Node& node) {
  if (has_standalone_comment(node)) node.meta()->comment.reset();
}

// An item's text without the comment lines above it, which stay in the
// source (the loader attached them to the item, or to its first key when
// the item is written from its dash line).
Result<std::string, EmitError> render_item_text(const Node& item, uint64_t column,
                                                size_t depth) {
  const Mapping* m = item.as_mapping();
  const bool first_key_comment = m != nullptr && !m->pairs.empty() &&
                                 has_standalone_comment(m->pairs.begin()->first);
  if (!has_standalone_comment(item) && !first_key_comment) {
    return render_sequence_item(item, column, depth);
  }
  Node copy = clone_node(item);
  drop_standalone_comment(copy);
  if (first_key_comment) {
    // Keys cannot change in place: the first entry is rebuilt.
    Mapping& cm = *copy.as_mapping();
    MappingPairs pairs;
    pairs.reserve(cm.pairs.size());
    bool first = true;
    for (auto it = cm.pairs.begin(); it != cm.pairs.end(); ++it) {
      Node key = clone_node(it->first);
      if (first) drop_standalone_comment(key);
      first = false;
      pairs.emplace(std::move(key), std::move(it.value()));
    }
    cm.pairs = std::move(pairs);
  }
  return render_sequence_item(copy, column, depth);
}

// An entry's text without the comment lines above its key; a trailing
// comment of the key stays on the key's line also when the value does.
Result<std::string, EmitError> render_entry_text(const Node& key, Node& value, uint64_t column,
                                                 size_t depth) {
  Node k = clone_node(key);
  drop_standalone_comment(k);
  NodeMeta* key_meta = k.meta();
  NodeMeta* value_meta = value.meta();
  const bool move_comment = key_meta != nullptr && key_meta->comment && value_meta != nullptr &&
                            !value_meta->comment && !is_open_block(value);
  if (move_comment) {
    value_meta->comment = std::move(key_meta->comment);
    key_meta->comment.reset();
  }
  auto text = render_mapping_entry(k, value, column, depth);
  if (move_comment) value_meta->comment.reset();
  return text;
}

// Where the text of an in-place re-render goes, worked out before the tree
// changes.
struct Region {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t column = 0;
  // The start of the first line up to `column` when it holds more than
  // spaces there: the dashes of enclosing sequence items ("  - a: 1"). The
  // new text, rendered at `column`, takes it in place of its indentation.
  std::string_view prefix;
  bool spliceable = false;
};

// The column of the dash before a sequence item starting at `item_start`.
std::optional<uint64_t> dash_column(const EditSource& src, uint64_t item_start) {
  return dash_column_before(*src.lines, src.text, item_start);
}

// The region of stack[t] (an entry value of the mapping stack[t-1] under
// `key`, or an item of the sequence stack[t-1]): the lines from its key or
// dash through its last line.
Region plan_region(std::span<Node* const> stack, size_t t, const Node* key,
                   const EditSource& src) {
  Region r;
  const Node& node = *stack[t];
  const SourceRange* anchor_range = key != nullptr ? range_of(*key) : range_of(node);
  if (anchor_range == nullptr || t == 0) return r;
  const uint64_t anchor = anchor_range->start;
  uint64_t last = anchor_range->end;
  if (key != nullptr && node.kind() != NodeKind::Alias) {
    if (const SourceRange* vr = range_of(node)) last = std::max(last, vr->end);
  }
  uint64_t column = column_of(*src.lines, anchor);
  if (key == nullptr) {
    const std::optional<uint64_t> dash = dash_column(src, anchor);
    if (!dash) return r;
    column = *dash;
  }
  r.start = line_start_of(*src.lines, anchor);
  r.end = region_end_of(*src.lines, last, src.text);
  r.column = column;
  if (line_indent_at(*src.lines, anchor, src.text) < column) {
    r.prefix = src.text.substr(r.start, column);
  }
  if (r.end <= r.start) r.end = line_end_of(*src.lines, r.start, src.text.size());
  r.spliceable = r.end > r.start;
  return r;
}

// The range of the node a re-render of stack[t] rewrites.
std::optional<SourceRange> rewritten_range(std::span<Node* const> stack, size_t t) {
  const SourceRange* r = range_of(*stack[t]);
  if (r == nullptr) return std::nullopt;
  return *r;
}

// The key of stack[t] when it is a mapping value reached by a key segment.
const Node* key_at(std::span<Node* const> stack, std::span<const PathSegment> path, size_t t) {
  if (t == 0) return nullptr;
  const std::string* text = std::get_if<std::string>(&path[t - 1]);
  const Mapping* m = stack[t - 1]->as_mapping();
  if (text == nullptr || m == nullptr) return nullptr;
  auto it = find_entry_by_text(*m, *text);
  return it == m->pairs.end() ? nullptr : &it->first;
}

// The new text of a region, rendered from the tree as it is now. `fits` is
// cleared when the text cannot take the region's dash prefix (it starts
// with a comment line).
Result<std::string, EmitError> render_region(std::span<Node* const> stack,
                                             std::span<const PathSegment> path, size_t t,
                                             const Region& r, bool& fits) {
  const Node* key = key_at(stack, path, t);
  auto text = key != nullptr ? render_entry_text(*key, *stack[t], r.column, t - 1)
                             : render_item_text(*stack[t], r.column, t - 1);
  if (!text || r.prefix.empty()) return text;
  std::string& out = text.value();
  const bool indented = out.size() > r.column &&
                        out.find_first_not_of(' ') == r.column && out[r.column] != '#';
  if (!indented) {
    fits = false;
    return text;
  }
  out.replace(0, r.column, r.prefix);
  return text;
}

// Where a new entry of the mapping `node` goes: after the line of its last
// entry written in the text, at the column of its keys.
struct Insertion {
  uint64_t position = 0;
  uint64_t column = 0;
  std::optional<SourceRange> owner;
  bool spliceable = false;
};

Insertion plan_insertion(const Node& node, const EditSource* src) {
  Insertion ins;
  const SourceRange* r = range_of(node);
  const Mapping* m = node.as_mapping();
  if (src == nullptr || r == nullptr || m == nullptr || m->flow_style) return ins;
  uint64_t end = r->end;
  std::optional<uint64_t> key_column;
  for (const auto& [key, value] : m->pairs.values_container()) {
    const SourceRange* kr = range_of(key);
    if (kr == nullptr) continue;
    if (!key_column) key_column = column_of(*src->lines, kr->start);
    end = std::max(end, kr->end);
  }
  ins.column = key_column ? *key_column : column_of(*src->lines, r->start);
  ins.position = region_end_of(*src->lines, end, src->text);
  ins.owner = *r;
  ins.spliceable = true;
  return ins;
}

bool carried_anchor(const Node& fresh, const Node& old) {
  const NodeMeta* a = fresh.meta();
  const NodeMeta* b = old.meta();
  return a != nullptr && b != nullptr && a->anchor && b->anchor && *a->anchor == *b->anchor;
}

// A mapping entry that a merge key brought in: it has no source range while
// an entry written in the mapping follows it.
bool is_inherited_entry(const Mapping& m, MappingPairs::const_iterator entry) {
  for (auto it = entry; it != m.pairs.end(); ++it) {
    if (range_of(it->first) != nullptr) return true;
  }
  return false;
}

// Adds `key` -> `value` as the last entry of the mapping stack.back(), the
// text inserted after its last written entry.
EditOutcome add_entry(std::span<Node* const> stack, Node key, Node value, bool flag,
                      const EditSource* src) {
  Node& target = *stack.back();
  const Insertion ins = plan_insertion(target, src);
  auto text = render_entry_text(key, value, ins.column, stack.size() - 1);
  if (!text) return failure(EditError{EditError::Emit{text.error()}});
  target.as_mapping()->pairs.emplace(std::move(key), std::move(value));
  return done(SpliceEdit::Insert{std::move(text).value(), ins.position, ins.owner, true},
              flag && ins.spliceable);
}

Node key_node(std::string_view text) {
  Scalar key;
  key.value = SharedText(text);
  return Node(std::move(key));
}

// An entry an earlier edit added to a mapping written in the text, on the
// way to (or at) the node an edit changes: such an entry's text is one
// insertion piece, which the edit writes anew.
struct AddedEntry {
  size_t index = 0;    // its value's position on the stack
  size_t ordinal = 0;  // among the added entries of its mapping
  size_t count = 0;
  Insertion insertion;
};

std::optional<AddedEntry> find_added_entry(std::span<Node* const> stack,
                                           std::span<const PathSegment> path,
                                           const EditSource* src) {
  if (src == nullptr) return std::nullopt;
  for (size_t k = 1; k < stack.size(); ++k) {
    if (range_of(*stack[k]) != nullptr) continue;
    const Mapping* m = stack[k - 1]->as_mapping();
    const std::string* key = std::get_if<std::string>(&path[k - 1]);
    if (m == nullptr || key == nullptr || !path_is_spliceable(stack.first(k))) return std::nullopt;
    auto entry = find_entry_by_text(*m, *key);
    if (entry == m->pairs.end() || range_of(entry->first) != nullptr ||
        is_inherited_entry(*m, entry)) {
      return std::nullopt;
    }
    AddedEntry added;
    added.index = k;
    for (auto it = m->pairs.begin(); it != m->pairs.end(); ++it) {
      if (range_of(it->first) != nullptr) {
        added.count = 0;  // only the entries after the last written one
        continue;
      }
      if (is_inherited_entry(*m, it)) continue;
      if (it == entry) added.ordinal = added.count;
      ++added.count;
    }
    added.insertion = plan_insertion(*stack[k - 1], src);
    if (!added.insertion.spliceable) return std::nullopt;
    return added;
  }
  return std::nullopt;
}

// The edit of the added entry `added` written anew from the tree as it is
// now (or taken out, when `removed`).
EditOutcome rewrite_added_entry(std::span<Node* const> stack, std::span<const PathSegment> path,
                                const AddedEntry& added, bool removed) {
  std::string text;
  if (!removed) {
    const Node* key = key_at(stack, path, added.index);
    if (key == nullptr) return done(SpliceEdit::Delete{}, false);
    auto rendered = render_entry_text(*key, *stack[added.index], added.insertion.column,
                                      added.index - 1);
    if (!rendered) return done(SpliceEdit::Delete{}, false);
    text = std::move(rendered).value();
  }
  EditOutcome out;
  out.splice = SpliceEdit{SpliceEdit::Rewrite{std::move(text), added.insertion.position,
                                              *added.insertion.owner, added.ordinal, added.count},
                          true};
  return out;
}

// An entry a merge key brought into a mapping written in the text, on the
// path of an edit: the edit makes it one of the mapping's own entries, moved
// to the end and written after the mapping's written entries, where it
// reads back as it is (own keys win over merged ones). Later edits find it
// as an added entry.
struct AdoptedEntry {
  size_t index = 0;     // its value's position on the stack
  size_t position = 0;  // where it stood among the mapping's entries
  Insertion insertion;
};

std::optional<AdoptedEntry> adopt_inherited_entry(Node& root, std::span<const PathSegment> path,
                                                  size_t limit, const EditSource* src) {
  if (src == nullptr) return std::nullopt;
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
    if (m == nullptr || key == nullptr || range_of(*current) == nullptr || m->flow_style) {
      return std::nullopt;
    }
    auto entry = find_entry_by_text(*m, *key);
    if (entry == m->pairs.end()) return std::nullopt;
    if (range_of(entry->first) == nullptr) {
      if (!is_inherited_entry(*m, entry)) return std::nullopt;
      AdoptedEntry adopted;
      adopted.index = k;
      adopted.position = static_cast<size_t>(entry - m->pairs.begin());
      adopted.insertion = plan_insertion(*current, src);
      if (!adopted.insertion.spliceable) return std::nullopt;
      Node moved_key = clone_node(entry->first);
      Node moved_value = std::move(entry.value());
      m->pairs.erase(entry);
      m->pairs.emplace(std::move(moved_key), std::move(moved_value));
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
  Node key = clone_node(last->first);
  Node value = std::move(last.value());
  m->pairs.erase(last);
  m->pairs.insert_at_position(m->pairs.begin() + static_cast<std::ptrdiff_t>(adopted.position),
                              {std::move(key), std::move(value)});
}

// The insertion of an adopted entry's text, rendered from the tree as it is
// now.
EditOutcome insert_adopted_entry(Node& root, std::span<const PathSegment> path,
                                 const AdoptedEntry& adopted) {
  auto stack = collect_path_nodes(root, path.first(adopted.index));
  if (!stack) return done(SpliceEdit::Delete{}, false);
  const std::vector<Node*>& nodes = stack.value();
  const Node* key = key_at(nodes, path, adopted.index);
  if (key == nullptr) return done(SpliceEdit::Delete{}, false);
  auto text = render_entry_text(*key, *nodes[adopted.index], adopted.insertion.column,
                                adopted.index - 1);
  if (!text) return done(SpliceEdit::Delete{}, false);
  const bool flag = path_is_spliceable(std::span<Node* const>(nodes).first(adopted.index));
  return done(SpliceEdit::Insert{std::move(text).value(), adopted.insertion.position,
                                 adopted.insertion.owner, true},
              flag);
}

// set with create_missing past the end of the existing path.
EditOutcome create_branch(Node& root, std::span<const PathSegment> path, Node value,
                          const EditSource* src) {
  std::vector<Node*> stack{&root};
  size_t first_missing = path.size();
  for (size_t i = 0; i < path.size(); ++i) {
    Node& current = *stack.back();
    if (current.kind() == NodeKind::Alias) {
      return failure(EditError{EditError::CannotEditAlias{}});
    }
    if (const std::string* key = std::get_if<std::string>(&path[i])) {
      Mapping* m = current.as_mapping();
      if (m == nullptr) return failure(needs_mapping());
      auto it = find_entry_by_text(*m, *key);
      if (it == m->pairs.end()) {
        first_missing = i;
        break;
      }
      stack.push_back(&it.value());
      continue;
    }
    const int64_t position = std::get<int64_t>(path[i]);
    Sequence* s = current.as_sequence();
    if (s == nullptr) return failure(needs_mapping());
    const int64_t size = static_cast<int64_t>(s->items.size());
    const int64_t index = position < 0 ? position + size : position;
    if (index < 0 || index >= size) {
      return failure(EditError{EditError::IndexOutOfRange{position}});
    }
    stack.push_back(&s->items[static_cast<size_t>(index)]);
  }
  if (first_missing == path.size()) return failure(EditError{EditError::EditFailed{}});
  Node branch = std::move(value);
  for (size_t i = path.size(); i-- > first_missing + 1;) {
    const std::string* key = std::get_if<std::string>(&path[i]);
    if (key == nullptr) return failure(needs_mapping());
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
  const bool target_ok = slot.kind() != NodeKind::Alias && range_of(slot) != nullptr;
  Region region;
  if (src != nullptr) region = plan_region(stack, t, key_at(stack, path, t), *src);
  const std::optional<SourceRange> rewritten = rewritten_range(stack, t);
  Node old = std::move(slot);
  slot = carry_node_metadata(std::move(value), old, schema);
  bool fits = true;
  auto text = render_region(stack, path, t, region.spliceable ? region : Region{}, fits);
  if (!text) {
    slot = std::move(old);
    return failure(EditError{EditError::Emit{text.error()}});
  }
  const bool rescued = rescue_orphaned_aliases(root, old, carried_anchor(slot, old));
  const bool spliceable = flag && target_ok && region.spliceable && fits && !rescued;
  return done(SpliceEdit::Replace{std::move(text).value(), region.start, region.end, rewritten},
              spliceable);
}

EditOutcome set_in_tree(Node& root, std::span<const PathSegment> path, Node value,
                        bool create_missing, const EditSource* src,
                        const SchemaHandle& schema) {
  auto walked = collect_path_nodes(root, path.first(path.size() - 1));
  if (!walked) {
    if (create_missing && std::holds_alternative<PathError::MissingPath>(walked.error().value)) {
      return create_branch(root, path, std::move(value), src);
    }
    return failure(EditError{EditError::Path{walked.error()}});
  }
  std::vector<Node*> stack = std::move(walked).value();
  Node& parent = *stack.back();
  if (parent.kind() == NodeKind::Alias) return failure(EditError{EditError::CannotEditAlias{}});
  const bool flag = src != nullptr && path_is_spliceable(stack);
  const PathSegment& last = path.back();
  if (const int64_t* position = std::get_if<int64_t>(&last)) {
    Sequence* s = parent.as_sequence();
    if (s == nullptr) return failure(needs_mapping());
    const int64_t size = static_cast<int64_t>(s->items.size());
    const int64_t index = *position < 0 ? *position + size : *position;
    if (index < 0 || index >= size) {
      return failure(EditError{EditError::IndexOutOfRange{*position}});
    }
    stack.push_back(&s->items[static_cast<size_t>(index)]);
    return replace_target(root, stack, path, std::move(value), flag, src, schema);
  }
  const std::string& key = std::get<std::string>(last);
  Mapping* m = parent.as_mapping();
  if (m == nullptr) return failure(needs_mapping());
  auto it = find_entry_by_text(*m, key);
  if (it == m->pairs.end()) return add_entry(stack, key_node(key), std::move(value), flag, src);
  // An entry written in the text, or one an earlier edit added or a merge
  // key brought in (without a region: the flag comes out false).
  stack.push_back(&it.value());
  return replace_target(root, stack, path, std::move(value), flag, src, schema);
}

// The region of the entry or item at stack[t], widened over the comment
// lines directly above it.
std::optional<std::pair<uint64_t, uint64_t>> deletion_span(const SourceRange& first,
                                                           uint64_t last, uint64_t column,
                                                           const EditSource& src) {
  const uint64_t line = line_start_of(*src.lines, first.start);
  // A line that also holds an enclosing item's dash cannot lose its entry
  // alone.
  if (line_indent_at(*src.lines, first.start, src.text) < column) return std::nullopt;
  const uint64_t start = extend_over_comment_lines(*src.lines, line, src.text);
  uint64_t end = region_end_of(*src.lines, std::max(last, first.end), src.text);
  if (end <= line) end = line_end_of(*src.lines, line, src.text.size());
  return std::make_pair(start, end);
}

// Whether the tree holds pairs a merge key brought in: entries without a
// source range ahead of entries written in their mapping.
bool has_merged_entries(const Node& root) {
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (const Mapping* m = node->as_mapping()) {
      bool unranged_seen = false;
      bool ranged_seen = false;
      for (const auto& [key, value] : m->pairs.values_container()) {
        if (range_of(key) == nullptr) {
          unranged_seen = true;
        } else if (unranged_seen) {
          return true;
        } else {
          ranged_seen = true;
        }
        stack.push_back(&value);
      }
      // A mapping written in the text with none of its keys: all it holds
      // came in through "<<" (or edits replaced every key, which this
      // cautious answer also covers).
      if (unranged_seen && !ranged_seen && range_of(*node) != nullptr && !m->flow_style) {
        return true;
      }
    } else if (const Sequence* q = node->as_sequence()) {
      for (const Node& item : q->items) stack.push_back(&item);
    }
  }
  return false;
}

// Whether an edit at `path` changes an anchored mapping (or a node inside
// one) in a tree where merge keys took in copies of such mappings' pairs.
// The copies do not follow the edit, while the text's merge would: only
// writing the whole tree anew keeps the text and the tree the same.
bool changes_merge_source(Node& root, std::span<const PathSegment> path) {
  auto reached = collect_path_nodes(root, path);
  if (!reached) reached = collect_path_nodes(root, path.first(path.size() - 1));
  if (!reached) return false;
  bool anchored = false;
  for (const Node* node : reached.value()) {
    const Mapping* m = node->as_mapping();
    anchored = anchored || (m != nullptr && m->meta.anchor.has_value());
  }
  return anchored && has_merged_entries(root);
}

}  // namespace

EditOutcome set_path(Node& root, std::span<const PathSegment> path, Node value,
                     bool create_missing, const EditSource* source, const SchemaHandle& schema) {
  quote_for_schema(value, schema);
  if (path.empty()) {
    std::vector<Node*> stack{&root};
    const bool flag = source != nullptr && path_is_spliceable(stack);
    auto text = emit_document(value, EmitOptions{});
    if (!text) return failure(EditError{EditError::Emit{text.error()}});
    const uint64_t length = source != nullptr ? source->text.size() : 0;
    // The root's own lines: a document of a stream keeps the others.
    uint64_t start = 0, end = length;
    if (const SourceRange* r = range_of(root); r != nullptr && source != nullptr) {
      start = line_start_of(*source->lines, r->start);
      end = std::max(region_end_of(*source->lines, r->end, source->text),
                     line_end_of(*source->lines, r->start, length));
    }
    root = std::move(value);
    if (end <= start) {
      return done(SpliceEdit::Insert{std::move(text).value(), start, {}, true}, flag);
    }
    return done(SpliceEdit::Replace{std::move(text).value(), start, end, SourceRange{start, end}},
                flag);
  }
  const bool merge_source = source != nullptr && changes_merge_source(root, path);
  if (merge_source) source = nullptr;
  // An empty document becomes a mapping for the edit; it stays empty when
  // the edit fails.
  std::optional<Node> null_root;
  if (root.kind() == NodeKind::Null) {
    null_root.emplace(std::move(root));
    root = Node(Mapping{});
  }
  if (std::optional<AdoptedEntry> adopted =
          adopt_inherited_entry(root, path, path.size(), source)) {
    EditOutcome out = set_in_tree(root, path, std::move(value), create_missing, nullptr, schema);
    if (!out.ok()) {
      unadopt(root, path, *adopted);
      return out;
    }
    return insert_adopted_entry(root, path, *adopted);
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
    out = stack ? rewrite_added_entry(stack.value(), path, *added, false)
                : done(SpliceEdit::Delete{}, false);
  }
  if (!out.ok() && null_root) root = std::move(*null_root);
  if (null_root) out.splice.spliceable = false;
  return out;
}

EditOutcome delete_path(Node& root, std::span<const PathSegment> path, const EditSource* src) {
  if (path.empty()) return failure(EditError{EditError::EditFailed{}});
  if (src != nullptr && changes_merge_source(root, path)) src = nullptr;
  auto walked = collect_path_nodes(root, path.first(path.size() - 1));
  if (!walked) return failure(EditError{EditError::Path{walked.error()}});
  std::vector<Node*> stack = std::move(walked).value();
  Node& parent = *stack.back();
  if (parent.kind() == NodeKind::Alias) return failure(EditError{EditError::CannotEditAlias{}});
  bool flag = src != nullptr && path_is_spliceable(stack);
  const size_t t = stack.size();  // the removed node's stack position
  // Deleting inside an entry a merge key brought in makes the entry the
  // mapping's own (deleting the entry itself is left to a rewrite).
  if (std::optional<AdoptedEntry> adopted =
          adopt_inherited_entry(root, path, path.size() - 1, src)) {
    EditOutcome out = delete_path(root, path, nullptr);
    if (!out.ok()) {
      unadopt(root, path, *adopted);
      return out;
    }
    return insert_adopted_entry(root, path, *adopted);
  }
  std::optional<AddedEntry> added;
  if (auto reached = collect_path_nodes(root, path)) {
    added = find_added_entry(reached.value(), path, src);
  }
  if (added) {
    // The tree change alone; the text follows from the added entry.
    EditOutcome out = delete_path(root, path, nullptr);
    if (!out.ok()) return out;
    if (added->index == t) return rewrite_added_entry(stack, path, *added, true);
    auto again = collect_path_nodes(root, path.first(added->index));
    return again ? rewrite_added_entry(again.value(), path, *added, false)
                 : done(SpliceEdit::Delete{}, false);
  }
  std::optional<std::pair<uint64_t, uint64_t>> span;
  Region emptied;  // the holder's region when the collection is left empty
  std::optional<SourceRange> emptied_node;
  std::optional<SourceRange> removed_range;
  bool empties = false;
  Node removed;
  // Worked out before the tree changes; applied after.
  auto plan_emptied = [&] {
    if (t - 1 == 0) {
      flag = false;  // an emptied root is written anew
    } else if (src != nullptr) {
      emptied = plan_region(stack, t - 1, key_at(stack, path, t - 1), *src);
      emptied_node = rewritten_range(stack, t - 1);
    }
  };
  if (const int64_t* position = std::get_if<int64_t>(&path.back())) {
    Sequence* s = parent.as_sequence();
    if (s == nullptr) return failure(EditError{EditError::MissingPath{}});
    const int64_t size = static_cast<int64_t>(s->items.size());
    const int64_t index = *position < 0 ? *position + size : *position;
    if (index < 0 || index >= size) return failure(EditError{EditError::IndexOutOfRange{}});
    Node& item = s->items[static_cast<size_t>(index)];
    if (src != nullptr) {
      const SourceRange* r = range_of(item);
      const std::optional<uint64_t> dash =
          r != nullptr ? dash_column(*src, r->start) : std::nullopt;
      if (r != nullptr && dash) span = deletion_span(*r, r->end, *dash, *src);
    }
    if (const SourceRange* r = range_of(item)) removed_range = *r;
    empties = s->items.size() == 1;
    if (empties) plan_emptied();
    removed = std::move(item);
    s->items.erase(s->items.begin() + index);
  } else {
    Mapping* m = parent.as_mapping();
    if (m == nullptr) return failure(EditError{EditError::MissingPath{}});
    auto it = find_entry_by_text(*m, std::get<std::string>(path.back()));
    if (it == m->pairs.end()) return failure(EditError{EditError::MissingPath{}});
    const SourceRange* kr = range_of(it->first);
    if (src != nullptr && kr != nullptr) {
      uint64_t last = kr->end;
      if (it->second.kind() != NodeKind::Alias) {
        if (const SourceRange* vr = range_of(it->second)) last = std::max(last, vr->end);
      }
      span = deletion_span(*kr, last, column_of(*src->lines, kr->start), *src);
    }
    if (const SourceRange* r = range_of(it->second)) removed_range = *r;
    empties = m->pairs.size() == 1;
    if (empties) plan_emptied();
    removed = std::move(it.value());
    m->pairs.erase(it);
  }
  const bool rescued = rescue_orphaned_aliases(root, removed, false);
  if (empties && t - 1 > 0) {
    bool fits = true;
    auto text =
        render_region(stack, path, t - 1, emptied.spliceable ? emptied : Region{}, fits);
    if (!text) return done(SpliceEdit::Delete{}, false);
    return done(SpliceEdit::Replace{std::move(text).value(), emptied.start, emptied.end,
                                    emptied_node},
                flag && emptied.spliceable && fits && !rescued);
  }
  if (!span) return done(SpliceEdit::Delete{}, false);
  return done(SpliceEdit::Delete{span->first, span->second, removed_range}, flag && !rescued);
}

bool rescue_orphaned_aliases(Node& root, const Node& removed, bool skip_top_anchor) {
  // The anchors `removed` defined, each with its last definition (the one
  // later aliases name).
  std::unordered_map<std::string, const Node*> lost;
  {
    std::vector<const Node*> stack{&removed};
    while (!stack.empty()) {
      const Node* node = stack.back();
      stack.pop_back();
      const NodeMeta* meta = node->meta();
      if (meta != nullptr && meta->anchor && !(node == &removed && skip_top_anchor)) {
        lost[*meta->anchor] = node;
      }
      if (const Mapping* m = node->as_mapping()) {
        for (auto it = m->pairs.rbegin(); it != m->pairs.rend(); ++it) {
          stack.push_back(&it->second);
          stack.push_back(&it->first);
        }
      } else if (const Sequence* s = node->as_sequence()) {
        for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) stack.push_back(&*it);
      }
    }
  }
  if (lost.empty()) return false;
  bool changed = false;
  std::vector<Node*> stack{&root};
  while (!stack.empty() && !lost.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    if (const Alias* alias = node->as_alias()) {
      auto found = lost.find(alias->name);
      if (found != lost.end()) {
        Node copy = clone_node(*found->second);
        clear_source_ranges(copy);
        *node = std::move(copy);
        lost.erase(found);
        changed = true;
      }
      continue;
    }
    const NodeMeta* meta = node->meta();
    if (meta != nullptr && meta->anchor) lost.erase(*meta->anchor);  // named anew
    if (Mapping* m = node->as_mapping()) {
      const size_t n = m->pairs.size();
      for (size_t i = n; i-- > 0;) stack.push_back(&(m->pairs.begin() + i).value());
    } else if (Sequence* s = node->as_sequence()) {
      for (auto it = s->items.rbegin(); it != s->items.rend(); ++it) stack.push_back(&*it);
    }
  }
  return changed;
}

namespace {

// The key that replaces `old` in a rename: a plain scalar of the new text
// that keeps the old key's anchor (aliases may name it) and comments; its
// style and tag describe the old text and go with it.
Node renamed_key(const Node& old, std::string_view text) {
  Node key = key_node(text);
  if (const NodeMeta* meta = old.meta()) {
    key.meta()->comment = meta->comment;
    key.meta()->anchor = meta->anchor;
  }
  return key;
}

// The text of a renamed key written where the old one stood, on its line:
// for an entry whose value is a block collection on the lines below, only
// the key's line changes, so blank lines and comments inside the value stay
// as written. None when the key is not on one line of its own text, or
// when the writer would not put the new key on the line ("? key" form).
std::optional<std::string> renamed_key_line(const Node& new_key, const Node& old_key,
                                            const Node& value, const EditSource& src) {
  const SourceRange* kr = range_of(old_key);
  const SourceRange* vr = range_of(value);
  if (kr == nullptr || vr == nullptr || !is_open_block(value)) return std::nullopt;
  const uint64_t line = line_start_of(*src.lines, kr->start);
  const uint64_t line_end = line_end_of(*src.lines, kr->start, src.text.size());
  if (kr->end > line_end || line_start_of(*src.lines, vr->start) == line) return std::nullopt;
  Node bare = key_node(new_key.as_scalar()->value.view());
  auto entry = render_mapping_entry(bare, Node(Null{}), 0, 0);
  constexpr std::string_view kTail = ": null\n";
  if (!entry) return std::nullopt;
  const std::string& text = entry.value();
  if (text.size() <= kTail.size() || !text.ends_with(kTail) ||
      text.find('\n') != text.size() - 1) {
    return std::nullopt;
  }
  std::string out(src.text.substr(line, kr->start - line));
  out.append(text, 0, text.size() - kTail.size());
  out.append(src.text.substr(kr->end, line_end - kr->end));
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

// Puts `key` -> `value` at `position` of `m` in place of the entry there.
void replace_entry_key(Mapping& m, size_t position, Node key) {
  auto it = m.pairs.begin() + static_cast<std::ptrdiff_t>(position);
  Node value = std::move(it.value());
  m.pairs.erase(it);
  m.pairs.insert_at_position(m.pairs.begin() + static_cast<std::ptrdiff_t>(position),
                             {std::move(key), std::move(value)});
}

}  // namespace

EditOutcome rename_path(Node& root, std::span<const PathSegment> path, std::string_view new_key,
                        const EditSource* src) {
  if (path.empty()) return failure(EditError{EditError::CannotRenameRoot{}});
  if (src != nullptr && changes_merge_source(root, path)) src = nullptr;
  auto walked = collect_path_nodes(root, path.first(path.size() - 1));
  if (!walked) return failure(EditError{EditError::Path{walked.error()}});
  std::vector<Node*> stack = std::move(walked).value();
  Node& parent = *stack.back();
  if (parent.kind() == NodeKind::Alias) return failure(EditError{EditError::CannotEditAlias{}});
  Mapping* m = parent.as_mapping();
  const std::string* old_text = std::get_if<std::string>(&path.back());
  if (m == nullptr || old_text == nullptr) {
    return failure(EditError{EditError::CannotRenameComplexKey{}});
  }
  auto it = find_entry_by_text(*m, *old_text);
  if (it == m->pairs.end()) return failure(EditError{EditError::MissingPath{}});
  Node key = renamed_key(it->first, new_key);
  // The new key stands where the old one was written: later edits of the
  // entry find its lines by that range.
  std::optional<SourceRange> key_range;
  if (const SourceRange* kr = range_of(it->first)) key_range = *kr;
  key.meta()->source_range = key_range;
  // Another entry with the new text, or one the new key would equal (a
  // second key of the old text, written another way).
  auto same_text = find_entry_by_text(*m, new_key);
  auto same_key = m->pairs.find(key);
  if ((same_text != m->pairs.end() && same_text != it) ||
      (same_key != m->pairs.end() && same_key != it)) {
    return failure(EditError{EditError::RenameKeyExists{}});
  }
  // Worked out from the tree as it is; the text is rendered once the entry
  // has its new key.
  const size_t t = stack.size();
  stack.push_back(&it.value());
  const bool flag = src != nullptr && path_is_spliceable(stack);
  Region region;
  if (src != nullptr) region = plan_region(stack, t, &it->first, *src);
  const std::optional<SourceRange> rewritten = rewritten_range(stack, t);
  const std::optional<AddedEntry> added = find_added_entry(stack, path, src);
  std::optional<std::string> key_line;
  if (src != nullptr && region.spliceable) {
    key_line = renamed_key_line(key, it->first, it->second, *src);
  }
  const auto position = static_cast<size_t>(it - m->pairs.begin());
  Node old_key = clone_node(it->first);
  replace_entry_key(*m, position, std::move(key));

  std::vector<PathSegment> renamed(path.begin(), path.end());
  renamed.back() = std::string(new_key);
  auto undo = [&] { replace_entry_key(*m, position, std::move(old_key)); };
  auto again = collect_path_nodes(root, renamed);
  if (!again) {
    undo();
    return failure(EditError{EditError::Internal{"renamed entry not found"}});
  }
  if (added) {
    // An entry an earlier edit added, or one inside it: that entry's text
    // is written anew.
    auto holder = collect_path_nodes(root, std::span<const PathSegment>(renamed).first(added->index));
    if (!holder) return done(SpliceEdit::Delete{}, false);
    return rewrite_added_entry(holder.value(), renamed, *added, false);
  }
  bool fits = true;
  auto text = render_region(again.value(), renamed, t, region.spliceable ? region : Region{}, fits);
  if (!text) {
    undo();
    return failure(EditError{EditError::Emit{text.error()}});
  }
  if (key_line) {
    const uint64_t end = line_end_of(*src->lines, region.start, src->text.size());
    return done(SpliceEdit::Replace{std::move(*key_line), region.start, end, key_range}, flag);
  }
  return done(SpliceEdit::Replace{std::move(text).value(), region.start, region.end, rewritten},
              flag && region.spliceable && fits);
}

bool edit_touches_merge_source(Node& root, std::span<const PathSegment> path) {
  return changes_merge_source(root, path);
}

}  // namespace vesk
