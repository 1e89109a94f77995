// How the writers write a mapping's "<<" entry again instead of the pairs
// it brought in.
//
// A loaded mapping that merged aliases keeps their names (merge_record.h)
// beside copies of the pairs they gave. When such a mapping is written, the
// entry "<<: *base" (or "<<: [*a, *b]") goes back in its place and the
// copies it reproduces are left out, so that the text keeps its merges and
// an edit of the base still reaches every mapping that merges it. A "<<"
// value the text wrote in place (inline_merge.h) goes back the same way,
// anchor, style and comments as it stood, and defines its name for the
// entries after it.
//
// The entry is written only where reading the new text gives the mapping
// exactly as the tree holds it:
//   - every name is, at the entry's place in the written order, that of a
//     mapping written before it that does not enclose it (the latest node
//     of that name, as aliases name);
//   - every key those mappings give (the first source's value winning, as
//     the loader takes them) is still in the mapping. A pair it holds with
//     the value the merge gives (where the base has an alias, the copy may
//     hold the node it names, as a load settles a copied alias), and a key
//     that no text wrote (no source range), is left out; every other pair is written as the mapping's own
//     and overrides the merge, as it does in the tree.
//   - the left-out pairs define no anchor (a later alias may name it), and
//     the mapping holds no "<<" key of its own.
// Otherwise its pairs are written as the tree holds them, the ones the merge
// brought in first: the order a load of that text gives them, so that the
// written text can stand for the tree again (source_rebase.h).
#ifndef VESK_CORE_EMIT_MERGE_WRITING_H_
#define VESK_CORE_EMIT_MERGE_WRITING_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/tree/node.h"

namespace vesk {

// The anchored nodes a text holds before a node written alone (an entry or
// item written again in place): the latest node of each name, and the
// collections that enclose the node (whose names it cannot merge).
struct AnchorsBefore {
  std::unordered_map<std::string, const Node*> named;
  std::unordered_set<const Node*> open;
};

// The anchors before `path.back()` in `root`, where `path` holds the nodes
// from `root` (path[0]) down to it.
AnchorsBefore anchors_before(const Node& root, std::span<Node* const> path);

// The anchored mappings `record` names, as they stand before the pair at
// `at` of the mapping that holds it, given the anchored nodes written
// before that place (`named`) and the collections open there; none when a
// name is unknown there, names a node that is not a mapping or one that
// encloses the place.
std::optional<std::vector<const Mapping*>> merge_bases(
    const MergeRecord& record, const std::unordered_map<std::string, const Node*>& named,
    const std::unordered_set<const Node*>& open);

// Whether a mapping in `node` (itself included) holds a merge record or a
// "<<" value written in place.
bool holds_merge_record(const Node& node);

// How one mapping is written with its "<<" entry: its pairs less those
// `skip` marks, with `entry` written before the pair at `at` (after the
// last when `at` is their count), and the pairs before `at` that the merge
// brought in and are written all the same right after it: where the text
// had the entry. But where one of them would then name an anchor an own
// pair before `at` defines (or define one an own pair there names), they
// go first, in the tree's order, where every alias names what the tree
// says (`copies_first`); own pairs override the merge wherever they stand.
struct MergeWrite {
  std::vector<bool> skip;
  size_t at = 0;
  bool copies_first = false;
  MappingPairs::value_type entry;

  // The pairs to write, in order, `entry` among them.
  std::vector<const MappingPairs::value_type*> entries(const Mapping& mapping) const;
};

// The mappings of a tree that are written with their "<<" entry.
class MergeWriting {
 public:
  // Plans `root` written as a whole (`before` null) or in place of its own
  // lines after the anchors `before` names.
  static MergeWriting plan(const Node& root, const AnchorsBefore* before);

  // The way `mapping` is written with its entry, or null (its pairs as
  // they stand).
  // Calls `each(mapping, write)` for every mapping written in a way of its
  // own.
  template <class Each>
  void for_each(Each each) const {
    for (const auto& [mapping, write] : writes_) each(*mapping, write);
  }

  const MergeWrite* find(const Mapping& mapping) const {
    if (writes_.empty()) return nullptr;
    auto it = writes_.find(&mapping);
    return it != writes_.end() ? &it->second : nullptr;
  }

 private:
  std::unordered_map<const Mapping*, MergeWrite> writes_;
};

}  // namespace vesk

#endif  // VESK_CORE_EMIT_MERGE_WRITING_H_
