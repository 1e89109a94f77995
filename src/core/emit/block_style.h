// The indentation of block collections written into an existing text.
//
// An edit's new lines are rendered in the style of the lines around them:
// a file indented by four columns gets four-column entries, one whose
// sequences stand at their key's column ("key:" then "- a") gets its new
// sequences there too. The edit code learns these steps from the text
// (block_layout.h) and hands them to the renderers of emitter.h.
#ifndef VESK_CORE_EMIT_BLOCK_STYLE_H_
#define VESK_CORE_EMIT_BLOCK_STYLE_H_

#include <cstddef>

namespace vesk {

struct BlockStyle {
  // Columns a block mapping written below its key stands right of the key
  // (at least one is written; so are the body lines of block scalars).
  size_t mapping_indent = 2;
  // Columns the dashes of a block sequence written below its key stand
  // right of the key; 0 writes them at the key's column.
  size_t sequence_indent = 2;
  // Columns an item's content stands right of its dash ("- a": 2).
  size_t item_indent = 2;

  friend bool operator==(const BlockStyle&, const BlockStyle&) = default;
};

}  // namespace vesk

#endif  // VESK_CORE_EMIT_BLOCK_STYLE_H_
