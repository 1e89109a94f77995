// An anchored mapping that "<<" entries still name, taken out by an edit.
//
// The loader gave every mapping that merged it copies of its pairs, so the
// tree keeps its values without it; the text, though, still says
// "<<: *base" in those mappings, which would name nothing. Rather than
// write the whole document anew (every merge expanded into its copies),
// the mapping moves into the first entry that names it:
//
//   base: &b              use:
//     a: 1                  <<: &b
//   use:          ->          a: 1
//     <<: *b                c: 2
//     c: 2                other:
//   other:                  <<: *b
//     <<: *b
//
// ("<<: &b {a: 1}" where the entry stands in a flow collection or a list,
// or where the mapping was written in flow). The mapping's own lines move
// with it, comments included; the later entries keep naming it. A load of
// the new text gives the tree the edit left, which is checked before the
// change is kept.
#ifndef VESK_CORE_EDIT_MERGED_ANCHOR_MOVE_H_
#define VESK_CORE_EDIT_MERGED_ANCHOR_MOVE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/source/source_splice.h"
#include "core/tree/node.h"

namespace vesk {

// The anchored nodes to move: for each, its anchor name, its bytes in the
// splice text, and whether it is a mapping written in flow; and where the
// removed node began (only "<<" entries after it named them).
struct MergedAnchorMove {
  struct Base {
    std::string name;
    SourceRange range;
    bool mapping = false;
    bool flow = false;
  };
  std::vector<Base> bases;
  uint64_t removed_at = 0;
};

// The move for `removed` (a node an edit took out of the tree, which began
// at `removed_at` in `text`; `skip_top_anchor`: its own anchor lives on in
// its replacement): every anchored node in it whose name the text aliases,
// none unless each has its bytes as the text wrote them in `pieces`.
std::optional<MergedAnchorMove> plan_merged_anchor_move(const Node& removed, bool skip_top_anchor,
                                                        uint64_t removed_at,
                                                        std::string_view text,
                                                        const PieceList& pieces);

// Splices `edit` (the edit's own change), then writes each mapping into the
// first "<<" entry of `root` that names it after its old place; a node no
// entry names moves nowhere (the aliases that named it went with it). False,
// the pieces as they were, when any part is refused, an alias is left
// before its anchor, or the new text (document `index` of it, the last when
// none) does not load as `root`. On success the mappings that took them
// keep no merge record, as a load of the text gives them none.
bool splice_moving_anchor_to_merge(SpliceState& state, Node& root, SpliceEdit edit,
                                   const MergedAnchorMove& move, std::optional<uint64_t> index);

// Where no entry can take the mappings of `move` (the first one that names
// one cannot hold it as the text wrote it: a flow mapping, a comment where
// flow cannot keep it), the mappings whose "<<" entries name them are
// written out where they stand instead, their copies as the tree holds
// them, beside `edit`, the edit's own change: the rest of the text stays.
// False, the pieces as they were, when a part is refused or the new text
// does not load as `root`; on success those mappings keep no merge record.
bool splice_writing_out_merges(SpliceState& state, Node& root, SpliceEdit edit,
                               const MergedAnchorMove& move, std::optional<uint64_t> index);

// A mapping written in place as a "<<" value ("<<: &b" with its lines
// below, "<<: &b {a: 1}") is no node of the tree: the loader merged it
// into copies. When an edit's change (`edit`, which the pieces refused)
// takes out its text while later "<<" entries name it, it moves into the
// first of them as a removed anchored mapping does, found by a load of the
// text that leaves merges as written. False, the pieces as they were,
// when the change takes out no such mapping or the move is refused.
bool splice_moving_inline_bases(SpliceState& state, Node& root, const SpliceEdit& edit,
                                std::optional<uint64_t> index);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_MERGED_ANCHOR_MOVE_H_
