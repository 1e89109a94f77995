// Mapping entries without a source range, which edits meet in two forms.
//
// Entries an earlier edit added (after a mapping's written entries): each
// one's text is one insertion piece of the pending splice, so a later edit
// of or inside such an entry writes that piece anew (SpliceEdit::Rewrite).
//
// Entries a merge key brought in (copies, ahead of the mapping's written
// entries): an edit of or inside one makes it an own entry of the mapping,
// moved to the end and inserted after the written entries, where it reads
// back as it is (own keys win over merged ones); later edits then find it
// as an added entry. Edits of the anchored mapping the copies came from are
// different: the copies would not follow a spliced edit while the text's
// merge would, so such edits are left to a rewrite of the whole text.
#ifndef VESK_CORE_EDIT_UNRANGED_ENTRIES_H_
#define VESK_CORE_EDIT_UNRANGED_ENTRIES_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/edit/edit_regions.h"
#include "core/edit/source_regions.h"
#include "core/source/source_splice.h"
#include "core/tree/node.h"

namespace vesk {

// A mapping entry that a merge key brought in: it has no source range while
// an entry written in the mapping follows it.
bool is_inherited_entry(const Mapping& m, MappingPairs::const_iterator entry);

// In a block mapping whose text writes no key but its "<<" entry, no written key
// tells the copies from the entries earlier edits added (neither has a
// range): the copies stand first, and the added ones are the last, one
// pending insertion into the mapping each. The number of copies there;
// none for any other mapping (is_inherited_entry tells them apart).
std::optional<size_t> copies_of_merge_only_mapping(const Node& node, const EditSource* src);

// An entry an earlier edit added to a mapping written in the text, on the
// way to (or at) the node an edit changes: such an entry's text is one
// insertion piece, which the edit writes anew. Or an item without a range
// of a block sequence written in the text: an earlier edit added it (an
// insertion piece, as for an entry) or set it to a collection (a piece in
// place of the old item's lines, `replaced`). Both pieces carry the
// sequence's range as their owner; between the item's nearest neighbours
// written in the text, the k-th such piece is the k-th item without a range.
struct AddedEntry {
  size_t index = 0;    // its value's (or item's) position on the stack
  size_t ordinal = 0;  // among the insertions into its collection at `position`
  size_t count = 0;
  Insertion insertion;
  // The old item's lines the item's text replaced, the comment lines
  // directly above them and the end of those indented into its block right
  // below them (a removal takes both), and the old item's range.
  struct Replaced {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t comments = 0;
    std::optional<SourceRange> rewritten;
    uint64_t comments_end = 0;
    // The start of the first line up to the item's dash when that holds
    // the dashes of enclosing items ("- - a"), not spaces alone.
    std::string_view prefix = {};
    // The lines start at the item's own dash, on a line an item added in
    // front of it broke there ("- - new" above it): that insertion owes
    // them their indentation, so their text goes without it.
    bool mid_line = false;
  };
  std::optional<Replaced> replaced;
  // An item added in front of the first item, which stands on its parent's
  // dash line ("- - a"): its text goes on that line (onto_dash_line).
  bool on_dash_line = false;
  // Taken out, such an item leaves that line to the next item: another
  // item added at that place, or the written one whose dash stands there
  // still (`next_on_dash_line`): the added text goes alone. Else, the item
  // after it on that line having gone too, the next
  // written item moves up from its own line: the bytes up to its dash
  // (`lift_to`) go with the added text. Neither when other lines stand
  // between (comments have no place on the dash line) or other added items
  // do.
  bool next_on_dash_line = false;
  std::optional<uint64_t> lift_to;
  // The next item added at that place goes on a line of its own: taken
  // out, this one would leave the dash line bare.
  bool next_added_own_line = false;
  // When the `count` insertions at `insertion.position` are all the
  // entries or items added between the collection's written neighbours:
  // that run, for the edit to find the piece by (added_run.h).
  std::optional<AddedRun> run;
};

// The first added entry or item on `stack` (the nodes of an edit's path),
// when the path up to it allows splicing.
std::optional<AddedEntry> find_added_entry(std::span<Node* const> stack,
                                           std::span<const PathSegment> path,
                                           const EditSource* src);

// The item at `index` of the block sequence `node` as an added item (at
// stack position `k`), when it has no range and its text is found: the
// pieces the sequence owns between the nearest items on either side that
// are written in the text must be exactly the items without a range
// between them.
std::optional<AddedEntry> find_added_item(const Node& node, size_t index, size_t k,
                                          const EditSource& src);

// The edit that writes the added entry or item anew from the tree as it is
// now (or takes it out, when `removed`); none when it cannot be rendered.
std::optional<SpliceEdit> rewrite_added_entry(std::span<Node* const> stack,
                                              std::span<const PathSegment> path,
                                              const AddedEntry& added, bool removed);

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

// Makes the first inherited entry on `path` (within its first `limit`
// segments) an own entry of its mapping, moved to the end; none when the
// path meets no inherited entry or cannot be spliced up to it.
std::optional<AdoptedEntry> adopt_inherited_entry(Node& root, std::span<const PathSegment> path,
                                                  size_t limit, const EditSource* src);

// Puts an adopted entry back where it stood (the edit failed).
void unadopt(Node& root, std::span<const PathSegment> path, const AdoptedEntry& adopted);

// The insertion of an adopted entry's text, rendered from the tree as it is
// now; none when it cannot be rendered.
std::optional<SpliceEdit> insert_adopted_entry(Node& root, std::span<const PathSegment> path,
                                               const AdoptedEntry& adopted);

// Whether the entry at `path` stands in a mapping whose text holds a merge
// key ("<<"): setting, removing or renaming one of its own keys may let a
// merged value show through or hide it, which the tree learns by being
// reloaded from the text. `spots`, when given, are those of `text`: the
// mapping's text is then not read (for the root, all of it).
bool in_merging_mapping(Node& root, std::span<const PathSegment> path, std::string_view text,
                        const MergeKeySpots* spots = nullptr);

// Whether an edit at `path` that keeps the key the path ends in (a set of
// its value, items added to it) leaves what the merge keys of its mapping
// show: that key is one the text wrote (it has a range, and is no "<<"),
// so it hid whatever a merge brings in under its name before the edit and
// still does after it. Such an edit needs no reload of the tree.
bool keeps_merged_view(Node& root, std::span<const PathSegment> path);

// Whether that mapping's text surely writes a "<<" entry of its own (its
// merge record, or a "<<" at its keys' column): the entry stays when its
// last own key goes.
bool keeps_merge_entry(Node& root, std::span<const PathSegment> path, std::string_view text,
                       const MergeKeySpots* spots = nullptr);

// Whether an edit at `path` changes an anchored node (or a node inside one);
// asked only of a text that holds a merge key.
bool changes_merge_source(Node& root, std::span<const PathSegment> path);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_UNRANGED_ENTRIES_H_
