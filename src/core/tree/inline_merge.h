// A "<<" entry whose value the text wrote in place ("<<: &b {a: 1}", or
// "<<: &b" with the mapping's lines below), kept after the loader took its
// pairs in.
#ifndef VESK_CORE_TREE_INLINE_MERGE_H_
#define VESK_CORE_TREE_INLINE_MERGE_H_

#include <cstdint>

#include "core/tree/node.h"

namespace vesk {

// The loader copies the pairs of a "<<" value into the merging mapping and
// drops the value, which is no node of the tree. Without it, a writer that
// writes the mapping again writes the copies as the mapping's own pairs,
// and the "<<" entries later in the text that name its anchor lose what
// they name. A mapping keeps this beside its copies (NodeMeta's
// inline_merge) where its "<<" value was a mapping the writers can write
// again as it stood: its anchor on it, and no alias, other anchor or "<<"
// entry inside it, so that writing it again at the entry's place defines
// exactly its own name and names nothing. The writers then write
// "<<: <base>" back and leave out the copies it gives
// (emit/merge_writing.h). Shared, never changed: copies of the mapping's
// metadata share it.
struct InlineMerge {
  // The "<<" key with its comments (the lines above it, the one after
  // "<<: &b" on its line), and the value as the text wrote it: its anchor,
  // flow style and comments.
  Node key;
  Node base;
  // Where the "<<" key stood in the text: the entry goes back before the
  // first own key written after it.
  uint64_t offset = 0;
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_INLINE_MERGE_H_
