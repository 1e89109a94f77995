// KeyIndex: finding a mapping's entry by the text of its key in constant
// average time.
//
// Readers ask by text alone (`doc[k]`, `k in doc`) and want the entry whose
// key is a scalar with that text, whatever its style or tag. A scalar key's
// identity in a mapping is its text alone (key_eq), so the mapping's own
// hash lookup (mapping_pairs.h) answers that, and it stays up to date
// through every edit of the mapping: nothing is rebuilt after an edit, and a
// lookup after each of many edits of a large mapping costs what one costs.
//
// Thread safety: lookups never change the mapping, so they may run
// concurrently on a mapping that no one edits at the time.
#ifndef VESK_CORE_TREE_KEY_INDEX_H_
#define VESK_CORE_TREE_KEY_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/tree/node.h"

namespace vesk {

class KeyIndex {
 public:
  // The value of the entry of `mapping` whose key is a scalar with exactly
  // `text`; null when there is none. `revision` (the owner's edit count) is
  // not needed: the mapping's lookup follows its edits.
  const Node* find(const Mapping& mapping, std::string_view text, uint64_t revision) const;
};

// The same match by a scan over the entries in order: the first scalar key
// with `text`.
const Node* find_entry_by_scan(const Mapping& mapping, std::string_view text);

// The position of the first entry of `mapping` whose key is a collection
// (or a null) that readers know by `text` (node_key_text: its Python dict
// key, what to_dict() shows), so that a path naming such a key reaches
// its entry instead of adding a scalar key of that text beside it. The
// keys are scanned only when `text` reads as such a key's text; none when
// no key matches.
std::optional<size_t> find_collection_key(const Mapping& mapping, std::string_view text);

}  // namespace vesk

#endif  // VESK_CORE_TREE_KEY_INDEX_H_
