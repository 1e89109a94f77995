// The places of a key written more than once in its block mapping.
//
// A load that allows repeated keys keeps one entry per key: the first
// key's node and place, and the last value. The text still holds every
// place, and the entries between them belong to other keys. An edit of
// such an entry changes each place the key is written, and no line
// between them:
//   - a removal takes every place out (an earlier one would show through);
//   - a rename renames the key at every place (the value's lines stay);
//   - a new value is written at the first place, the tree's, and the later
//     places go, so that the text holds the key once, where the tree has it
//     (the comment lines above them stay: they are no part of the value).
// The places are found by reading the mapping's lines from the first key
// through the last value: those at the mapping's column that begin with the
// key's own text. When the lines do not show them plainly (a key over
// several lines, an explicit "?" key, a place whose last value is not the
// tree's), there are none and the edit is written anew with its
// surroundings.
#ifndef VESK_CORE_EDIT_REPEATED_KEY_H_
#define VESK_CORE_EDIT_REPEATED_KEY_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/edit/edit_regions.h"
#include "core/source/source_splice.h"
#include "core/tree/node.h"

namespace vesk {

// One place of a repeated key, in the splice text's offsets.
struct KeyPlace {
  uint64_t entry = 0;     // the entry's first byte: its first property, or the key
  uint64_t key = 0;       // the key's first byte
  uint64_t key_end = 0;   // past the key's last byte
  uint64_t last = 0;      // past the last byte of the entry's content
  // The first byte of the entry written after this one in the mapping, at
  // the mapping's column; none after the mapping's last entry.
  std::optional<uint64_t> next;
};

// Every place of the entry `key` -> `value` (of a block mapping), first to
// last, when the key is written more than once; none when it is written
// once or its places cannot be told from the text.
std::optional<std::vector<KeyPlace>> repeated_key_places(const Node& key, const Node& value,
                                                         const EditSource& src);

// Whether the entry `key` -> `value`, whose value has no range to tell
// where its place is, has its key written again later in its block
// mapping: the tree holds the last place's value, while the key's range is
// the first place's, so its lines are not the entry's. Such a value is an
// alias, or the anchored node an alias there names that the load moved to
// the alias's place (the value that defined it was overridden). A value an
// earlier edit set has no range either: it was written at the first place
// and the later ones went, so only later places whose key still stands
// (as far as the pieces are known) count for it.
bool rangeless_value_repeated_later(const Node& key, const Node& value, const EditSource& src);

// The removal of the places after the first; `value_range`, the last
// value's range, goes with the last place. With `comments_go` (the entry
// is deleted), the comment lines directly above a place go with it; when
// the entry lives on at its first place they stay where they stand.
// None when a place cannot lose its lines alone.
std::optional<std::vector<SpliceEdit::Delete>> later_places_removed(
    const std::vector<KeyPlace>& places, const std::optional<SourceRange>& value_range,
    const EditSource& src, bool comments_go);

// The lines of the first place: from its line's start through its last
// line, as a region whose new text is rendered at the mapping's column.
std::optional<Region> first_place_region(const std::vector<KeyPlace>& places,
                                         const Node& mapping, const EditSource& src);

// The lines an entry's or item's new text goes to: the region of stack[t]
// (plan_region), or, for an entry whose key is written at several places,
// the first place's lines, with the removal of the later places.
struct EntryLines {
  Region region;
  std::vector<SpliceEdit::Delete> later;
};

EntryLines plan_entry_lines(std::span<Node* const> stack, size_t t, const Node* key,
                            const EditSource& src);

// The change that writes `text` over `lines`: a replacement of the region
// (which rewrites the node at `node`), with the later places' removals.
SpliceEdit entry_lines_change(EntryLines lines, std::string text,
                              std::optional<SourceRange> node, bool spliceable);

// Whether the entry written before the lines at `start` (an entry at
// `column`) may end with a block scalar that keeps its final line breaks
// ("|+"): read from the text, which may hold a repeated key's later place
// the tree does not. Blank lines after lines removed there would join it.
bool after_kept_block_scalar(const EditSource& src, uint64_t start, uint64_t column);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_REPEATED_KEY_H_
