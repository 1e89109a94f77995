#include "core/emit/merge_writing.h"

#include <optional>
#include <string_view>
#include <unordered_set>

#include "core/load/merge.h"
#include "core/tree/inline_merge.h"
#include "core/tree/document_order.h"
#include "core/tree/node_properties.h"
#include "core/tree/walk_keys.h"

namespace vesk {
namespace {

using Entry = MappingPairs::value_type;
using Frame = DocumentOrderFrame;

// Where a key is written in the text: an alias key ("*k : v") keeps its
// place beside the node, which has no metadata of its own; a copy the merge
// brought in has none.
OptionalSourceRange written_range(const Node& key) {
  if (const Alias* alias = key.as_alias()) return alias->key_range;
  const NodeMeta* meta = key.meta();
  return meta != nullptr ? meta->source_range : OptionalSourceRange();
}

bool has_range(const Node& node) { return written_range(node).has_value(); }

const MergeRecord* record_of(const Node& node) {
  const Mapping* m = node.as_mapping();
  return m != nullptr ? m->meta.merge_record() : nullptr;
}

const InlineMerge* inline_of(const Node& node) {
  const Mapping* m = node.as_mapping();
  return m != nullptr ? m->meta.inline_merge() : nullptr;
}

// Whether the text wrote a "<<" entry in `node`: of names, or in place.
bool merges(const Node& node) { return record_of(node) != nullptr || inline_of(node) != nullptr; }

// A pair the merge may have brought in: its key no text wrote.
bool may_be_merged(const Entry& pair) { return !has_range(*key_of(pair)); }

// The pair before which the "<<" entry of `m` goes: the first key written
// after it in the text.
size_t entry_place(const Mapping& m, uint64_t offset) {
  size_t i = 0;
  for (const Entry& pair : m.pairs) {
    const OptionalSourceRange range = written_range(*key_of(pair));
    if (range && range->start > offset) {
      return i;
    }
    ++i;
  }
  return i;
}

// Whether `m` may be written with its entry at all, whatever its sources
// turn out to be: no "<<" key of its own, and no pair that may be left out
// defines an anchor.
bool may_write_entry(const Mapping& m) {
  for (const Entry& pair : m.pairs) {
    if (has_merge_key_text(*key_of(pair))) return false;
    if (may_be_merged(pair) && (defines_anchor(*key_of(pair)) || defines_anchor(pair.second))) {
      return false;
    }
  }
  return true;
}

// The node each alias of the tree names where it stands.
using AliasTargets = std::unordered_map<const Alias*, const Node*>;

// Whether loading the "<<" entry gives `copy` from the base's `given`: the
// same node, except that an alias of the base may stand in the copy as the
// node it named, which is what a load makes of an alias that would name
// another node where the copy stands (copied_aliases.h).
bool merge_gives(const Node& given, const Node& copy, const AliasTargets& targets) {
  std::vector<std::pair<const Node*, const Node*>> pending{{&given, &copy}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    if (const Alias* alias = from->as_alias(); alias != nullptr && to->as_alias() == nullptr) {
      auto target = targets.find(alias);
      if (target == targets.end() || target->second == nullptr) return false;
      pending.emplace_back(target->second, to);
      continue;
    }
    const Mapping* m = from->as_mapping();
    const Sequence* s = from->as_sequence();
    if (m == nullptr && s == nullptr) {
      if (!node_eq(*from, *to)) return false;
      continue;
    }
    if (from->kind() != to->kind() || !(from->meta()->tag() == to->meta()->tag())) return false;
    if (m != nullptr) {
      // A copy holds its pairs in the base's order.
      const Mapping& n = *to->as_mapping();
      if (m->flow_style() != n.flow_style() || m->pairs.size() != n.pairs.size()) return false;
      auto it = n.pairs.begin();
      for (const auto& pair : m->pairs) {
        const PairKey key = key_of(pair);
        const Node& value = pair.second;
        if (!node_eq(*key, *it.key())) return false;
        pending.emplace_back(&value, &it->second);
        ++it;
      }
    } else {
      const Sequence& t = *to->as_sequence();
      if (s->flow_style != t.flow_style || s->items.size() != t.items.size()) return false;
      auto it = t.items.begin();
      for (const Node& item : s->items) pending.emplace_back(&item, &*it++);
    }
  }
  return true;
}

// The anchor names `node` defines and the alias names it holds, keys
// included.
struct NamesWithin {
  std::unordered_set<std::string_view> anchors;
  std::unordered_set<std::string_view> aliases;

  void add(const Node& node) {
    std::vector<const Node*> pending{&node};
    WalkKeys keys;
    while (!pending.empty()) {
      const Node* here = pending.back();
      pending.pop_back();
      if (const Alias* alias = here->as_alias()) {
        aliases.insert(alias->name);
        continue;
      }
      const NodeMeta* meta = here->meta();
      if (meta != nullptr && meta->anchor()) anchors.insert(*meta->anchor());
      if (const Mapping* m = here->as_mapping()) {
        for (const Entry& pair : m->pairs) {
          pending.push_back(keys.hold(pair));
          pending.push_back(&pair.second);
        }
      } else if (const Sequence* s = here->as_sequence()) {
        for (const Node& item : s->items) pending.push_back(&item);
      }
    }
  }

  bool names_any(const NamesWithin& other) const {
    for (std::string_view name : aliases) {
      if (other.anchors.contains(name)) return true;
    }
    return false;
  }
};

// Whether the copies before `at` that `write` writes would name other
// nodes, or be named by other aliases, if they stood after the own pairs
// before `at` rather than ahead of them as the tree has them.
bool copies_cross_own_anchors(const Mapping& m, const MergeWrite& write) {
  NamesWithin own;
  NamesWithin copies;
  auto it = m.pairs.begin();
  for (size_t i = 0; i < write.at && it != m.pairs.end(); ++i, ++it) {
    if (!may_be_merged(*it)) {
      own.add(*it.key());
      own.add(it->second);
    } else if (!write.skip[i]) {
      copies.add(*it.key());
      copies.add(it->second);
    }
  }
  return copies.names_any(own) || own.names_any(copies);
}

MappingPairs::value_type entry_of(const MergeRecord& record) {
  Node key(Scalar{SharedText("<<"), ScalarNotation::Plain, ChompingMode::Clip, {}});
  const std::vector<std::string_view> names = record.names();
  std::optional<Comment> comment;
  if (record.comment) comment = *record.comment;
  if (!record.listed) {
    return {std::move(key), Node(Alias(std::string(names.front()), std::move(comment)))};
  }
  Sequence list;
  list.flow_style = true;
  for (std::string_view name : names) push_item(list, Node(Alias(std::string(name))));
  if (comment) list.meta.comment() = std::move(*comment);
  return {std::move(key), Node(std::move(list))};
}

// How `m` is written with `entry`, which brings in the pairs of `bases`;
// none when the entry would not give `m` back.
std::optional<MergeWrite> write_with_entry(const Mapping& m, std::span<const Mapping* const> bases,
                                           Entry entry, size_t at, const AliasTargets& targets) {
  // Every key the entry brings must be in the mapping: it cannot be taken
  // back out.
  for (const Mapping* base : bases) {
    for (const Entry& pair : base->pairs) {
      const PairKey key = key_of(pair);
      if (!has_merge_key_text(*key) && !m.pairs.contains(*key)) return std::nullopt;
    }
  }
  MergeWrite write;
  write.at = at;
  write.skip.assign(m.pairs.size(), false);
  size_t i = 0;
  for (const Entry& pair : m.pairs) {
    if (may_be_merged(pair)) {
      for (const Mapping* base : bases) {
        auto given = base->pairs.find(*key_of(pair));
        if (given == base->pairs.end()) continue;
        write.skip[i] = merge_gives(given->second, pair.second, targets);
        break;
      }
    }
    ++i;
  }
  write.entry = std::move(entry);
  write.copies_first = copies_cross_own_anchors(m, write);
  return write;
}

// The entry "<<: <base>" that writes the value `merge` again where it
// stood.
Entry entry_of(const InlineMerge& merge) {
  return {clone_node(merge.key), clone_node(merge.base)};
}

// The comment lines that keep a "<<" entry's comments where the entry
// cannot be written: `lead`, the lines above its key, then `after`, the
// comment after it on its line, as a line of its own. None when they hold
// no comment.
std::optional<Comment> comment_lines_of_entry(const Comment* lead, const Comment* after) {
  std::string lines;
  uint16_t column = 0;
  SharedText text;
  if (lead != nullptr && lead->standalone && !lead->written.empty()) {
    lines = lead->written.view();
    column = lead->node_column;
    text = lead->text;
  }
  if (after != nullptr && !after->standalone && !after->written.empty()) {
    std::string_view line = after->written.view();
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
    lines += line;
    lines += '\n';
    if (text.empty()) text = after->text;
  }
  if (lines.find('#') == std::string::npos || text.empty()) return std::nullopt;
  Comment comment(std::move(text), /*standalone=*/true, SharedText(lines));
  comment.node_column = column;
  return comment;
}

// How `m` is written when its entry cannot be: its pairs as they stand, the
// entry's comment lines above the first pair it brought in, which stands
// where the entry did. None when no such pair can take them.
std::optional<MergeWrite> write_with_entry_comments(const Mapping& m, Comment comment) {
  size_t i = 0;
  auto it = m.pairs.begin();
  while (it != m.pairs.end() && !may_be_merged(*it)) {
    ++it;
    ++i;
  }
  if (it == m.pairs.end()) return std::nullopt;
  Node key = clone_node(*it.key());
  NodeMeta* meta = key.meta();
  if (meta == nullptr) return std::nullopt;
  if (const std::optional<Comment>& own = meta->comment(); own) {
    if (!own->standalone || own->written.empty() || own->trailing) return std::nullopt;
    comment.written = SharedText(std::string(comment.written.view()) + std::string(own->written.view()));
  }
  meta->comment() = std::move(comment);
  MergeWrite write;
  write.at = i;
  write.skip.assign(m.pairs.size(), false);
  write.skip[i] = true;
  write.entry = {std::move(key), clone_node(it->second)};
  return write;
}

}  // namespace

std::optional<std::vector<const Mapping*>> merge_bases(
    const MergeRecord& record, const std::unordered_map<std::string, const Node*>& named,
    const std::unordered_set<const Node*>& open) {
  if (record.sources.empty()) return std::nullopt;
  std::vector<const Mapping*> bases;
  for (std::string_view name : record.names()) {
    auto found = named.find(std::string(name));
    if (found == named.end() || open.contains(found->second)) return std::nullopt;
    const Mapping* base = found->second->as_mapping();
    if (base == nullptr) return std::nullopt;
    bases.push_back(base);
  }
  return bases;
}

std::vector<const MappingPairs::value_type*> MergeWrite::entries(const Mapping& mapping) const {
  std::vector<const Entry*> out;
  out.reserve(mapping.pairs.size() + 1);
  // The own pairs before the entry's place; then the entry and the pairs
  // it brought that are written all the same, where the text had the
  // entry (ahead of the own pairs they could name anchors the text
  // defines later); then the rest.
  auto copies = [&] {
    auto it = mapping.pairs.begin();
    for (size_t i = 0; i < at && it != mapping.pairs.end(); ++i, ++it) {
      if (may_be_merged(*it) && !skip[i]) out.push_back(&*it);
    }
  };
  if (copies_first) copies();
  auto it = mapping.pairs.begin();
  for (size_t i = 0; i < at && it != mapping.pairs.end(); ++i, ++it) {
    if (!may_be_merged(*it)) out.push_back(&*it);
  }
  out.push_back(&entry);
  if (!copies_first) copies();
  for (size_t i = at; it != mapping.pairs.end(); ++i, ++it) {
    if (!skip[i]) out.push_back(&*it);
  }
  return out;
}

bool holds_merge_record(const Node& node) {
  std::vector<const Node*> pending{&node};
  while (!pending.empty()) {
    const Node* here = pending.back();
    pending.pop_back();
    if (const Mapping* m = here->as_mapping()) {
      if (m->meta.merge_record() != nullptr || m->meta.inline_merge() != nullptr) return true;
      for (const Entry& pair : m->pairs) pending.push_back(&pair.second);
    } else if (const Sequence* s = here->as_sequence()) {
      for (const Node& item : s->items) pending.push_back(&item);
    }
  }
  return false;
}

AnchorsBefore anchors_before(const Node& root, std::span<Node* const> path) {
  AnchorsBefore out;
  if (path.empty()) return out;
  const Node* target = path.back();
  for (size_t i = 0; i + 1 < path.size(); ++i) out.open.insert(path[i]);
  walk_in_document_order(
      root,
      [&](const Node& node, const std::vector<Frame>&) {
        if (&node == target) return false;
        const NodeMeta* meta = node.meta();
        if (meta != nullptr && meta->anchor()) out.named[*meta->anchor()] = &node;
        return true;
      },
      [](Frame&) {}, [](const Node&) {},
      // The copies a "<<" entry brought in are not in the text.
      [](const Frame& f) { return merges(*f.node) && may_be_merged(*f.pair); });
  return out;
}

MergeWriting MergeWriting::plan(const Node& root, const AnchorsBefore* before) {
  MergeWriting out;
  std::unordered_map<std::string, const Node*> named;
  std::unordered_set<const Node*> open;
  if (before != nullptr) {
    named = before->named;
    open = before->open;
  }
  AliasTargets targets;
  walk_in_document_order(
      root,
      [&](const Node& node, std::vector<Frame>&) {
        if (const Alias* alias = node.as_alias()) {
          auto found = named.find(alias->name);
          targets.emplace(alias, found != named.end() ? found->second : nullptr);
          return true;
        }
        const NodeMeta* meta = node.meta();
        if (meta != nullptr && meta->anchor()) named[*meta->anchor()] = &node;
        if (node.as_mapping() != nullptr || node.as_sequence() != nullptr) open.insert(&node);
        return true;
      },
      [&](Frame& f) {
        const MergeRecord* record = record_of(*f.node);
        const InlineMerge* in_place = record == nullptr ? inline_of(*f.node) : nullptr;
        if (record == nullptr && in_place == nullptr) return;
        const Mapping& m = *f.node->as_mapping();
        if (f.index == 0 && f.pair == m.pairs.begin() && !f.pending) {
          // First sight of the mapping: where its entry goes, if anywhere.
          if (!may_write_entry(m)) return;
          f.pending = true;
          f.at = entry_place(m, record != nullptr ? record->offset : in_place->offset);
        }
        if (!f.pending || f.index != f.at) return;
        f.pending = false;
        std::optional<MergeWrite> write;
        if (record != nullptr) {
          if (std::optional<std::vector<const Mapping*>> bases = merge_bases(*record, named, open)) {
            write = write_with_entry(m, *bases, entry_of(*record), f.at, targets);
          }
        } else {
          const Mapping* base = in_place->base.as_mapping();
          write = write_with_entry(m, std::span<const Mapping* const>(&base, 1),
                                   entry_of(*in_place), f.at, targets);
          // Written again, it defines its name for the entries after it.
          const NodeMeta* meta = in_place->base.meta();
          if (write && meta != nullptr && meta->anchor()) named[*meta->anchor()] = &in_place->base;
        }
        if (!write) {
          // Its comments stay, above the pairs it brought in.
          const Comment* lead = nullptr;
          const Comment* after = nullptr;
          if (record != nullptr) {
            after = record->comment ? &*record->comment : nullptr;
          } else if (const NodeMeta* key = in_place->key.meta(); key != nullptr && key->comment()) {
            const Comment& c = *key->comment();
            lead = c.standalone ? &c : nullptr;
            after = c.standalone ? (c.trailing ? &*c.trailing : nullptr) : &c;
          }
          if (std::optional<Comment> lines = comment_lines_of_entry(lead, after)) {
            write = write_with_entry_comments(m, std::move(*lines));
          }
        }
        if (write) out.writes_.emplace(&m, std::move(*write));
      },
      [&](const Node& node) { open.erase(&node); },
      // Pairs left out are not written, so they define nothing: checked
      // before (may_write_entry), and walking them is harmless.
      [](const Frame&) { return false; });
  return out;
}

}  // namespace vesk
