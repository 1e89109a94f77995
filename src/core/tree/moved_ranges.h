// A tree made to index a shorter text that begins inside the one it was
// loaded from.
#ifndef VESK_CORE_TREE_MOVED_RANGES_H_
#define VESK_CORE_TREE_MOVED_RANGES_H_

#include <cstdint>

#include "core/tree/node.h"

namespace vesk {

// Moves every offset `tree` holds into its text -- its nodes' source
// ranges, the places of alias keys, where "<<" entries stood -- `back`
// bytes towards the text's start: the tree of one document of a stream,
// loaded with the whole stream, then indexes the document's own text, which
// began `back` bytes into the stream (stream_parts.h). Every offset must
// lie at or after `back`.
void move_source_ranges_back(Node& tree, uint64_t back);

}  // namespace vesk

#endif  // VESK_CORE_TREE_MOVED_RANGES_H_
