// The comment lines above a block mapping's first key are the mapping's.
//
// A load gives the comment and blank lines that stand before a mapping's
// first key to the mapping, never to the key; only later keys carry the
// lines above them. When the first entry goes, the key that comes first
// would keep lines a reload gives to its mapping. For a key that is a
// scalar that is invisible, but a key that is a collection (or empty) is
// shown with its comment (its debug text), so the tree would name a key
// the text no longer has.
#ifndef VESK_CORE_EDIT_FIRST_KEY_COMMENT_H_
#define VESK_CORE_EDIT_FIRST_KEY_COMMENT_H_

#include "core/tree/node.h"

namespace vesk {

// Hands the lines above the first key of the block mapping `mapping` (its
// standalone comment; a comment after it on its line stays) to the mapping
// when the key is a collection or empty and the mapping has no comment of
// its own, as a reload of its text would.
void give_first_key_lines_to_mapping(Node& mapping);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_FIRST_KEY_COMMENT_H_
