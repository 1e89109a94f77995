// "<<" merge keys: a mapping holding a "<<" key whose value is a merge
// source -- an alias of an anchored mapping, a mapping written in place, or
// a sequence of those -- takes in the pairs of those mappings that it does
// not define itself, and the "<<" pair goes.
//
// The rules, in the order they matter:
// - An alias names the most recent anchor of that name before it in the
//   document, as everywhere in YAML; an anchor on a scalar or sequence
//   shadows an earlier mapping of the same name (and then the merge takes
//   nothing from it).
// - Merges are transitive: a mapping's own merges are resolved before
//   anything merges it, so merging B brings B's pairs including those B
//   merged. Aliases only point backwards, so this has no cycles; an alias
//   to a mapping that encloses the merging one takes nothing.
// - Merged pairs come first, in the order of their first occurrence among
//   the sources, with the value of the first source that defines a key;
//   the mapping's own pairs follow in their order and keep their values.
// - A "<<" key counts when it equals the plain scalar "<<" without a tag
//   (node_eq: a comment or anchor on it does not matter, quotes or a tag
//   do). The "<<" pair goes whenever its value is a merge source, also
//   when every key it brings is the mapping's own already. A "<<" whose
//   value merges nothing (a scalar, an alias of a scalar or of an unknown
//   anchor) stays as an ordinary pair. A sequence value must hold merge
//   sources only: any other item (a scalar, a sequence, an alias of
//   either) fails the load with a message naming it, rather than being
//   dropped.
// - Mappings inside keys are not merged (a key cannot change once
//   indexed), though they can be merged from.
// - Merged pairs are copies without source ranges, so edits of the source
//   know them as not spliceable. They define no anchors, and their aliases
//   name what the aliases they were copied from named (copied_aliases.h).
#ifndef VESK_CORE_LOAD_MERGE_H_
#define VESK_CORE_LOAD_MERGE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/load/merge_walk_hint.h"
#include "core/tree/node.h"

namespace vesk {

// The failure text when merges would copy more than the budget.
inline constexpr std::string_view kMergeBudgetMessage =
    "merge keys would copy too many nodes (more than 100 times the size of the document)";

// What one copied node is charged, in bytes: the node itself with its share
// of the containers and metadata that hold it. Texts are shared, not copied.
inline constexpr uint64_t kCopiedNodeBytes = 256;

// The most merges may copy for a text of `text_size` bytes, counted in
// nodes: copies of kCopiedNodeBytes each within 100 times the text's size,
// and at least 32 MiB worth. The memory merges take is so bounded by the
// text, however the copies multiply.
uint64_t merge_copy_budget(uint64_t text_size);

// True when `key` is a merge key (see above).
bool is_merge_key(const Node& key);
// True when the key of `pair` is a merge key; a short key is read by its
// text, with no node made again for the question.
inline bool is_merge_key_of(const MappingPairs::value_type& pair) {
  if (const Node* key = pair.first.node()) return is_merge_key(*key);
  return pair.first.short_text() == "<<";
}

// Whether `key` is a scalar of the text "<<", in any style or tag: a merge
// never takes such a key from its sources, since the merging mapping holds
// its own "<<" key (keys are one key by their text) while it merges.
bool has_merge_key_text(const Node& key);

// Whether a key of the text `key_text` would repeat the "<<" entry that
// `mapping` merged: keys are one key by their text, so a quoted "<<"
// beside the entry reads back as a repeated key, and the merge is lost to
// whichever reader keeps the later one.
bool repeats_merge_entry(const Mapping& mapping, std::string_view key_text);

// Resolves the merge keys of one document tree in place. Fails when a "<<"
// list holds an item that is not a mapping (nothing is changed then), or
// when the copies would exceed the budget of a text as large as the tree has
// nodes (the loaders, which know their text, pass merge_copy_budget of its
// size); the tree is then partly merged and should be dropped. The nodes of a source key that
// the target already holds count as well, as the lookup costs about as
// much as the copy, so the budget bounds the pass's work and not only its
// memory.
std::optional<LoadError> resolve_merge_keys(Node& root);

// The same, spending from `budget` (nodes that may still be copied), so
// that the documents of one stream share one budget: a stream of many
// small documents may not copy a full budget's worth into each.
std::optional<LoadError> resolve_merge_keys(Node& root, uint64_t& budget);

// The same, entering only the collections `hint` names (and those a "<<"
// entry's value holds): a loader passes the hint of the builder that made
// the tree, so that a pass over a large text with a few merges walks little
// more than the paths to them.
std::optional<LoadError> resolve_merge_keys(Node& root, uint64_t& budget,
                                            const MergeWalkHint& hint);

}  // namespace vesk

#endif  // VESK_CORE_LOAD_MERGE_H_
