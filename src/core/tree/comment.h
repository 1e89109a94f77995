// A comment as it travels with a node.
#ifndef VESK_CORE_TREE_COMMENT_H_
#define VESK_CORE_TREE_COMMENT_H_

#include <cstdint>
#include <utility>

#include "core/tree/heap_optional.h"
#include "core/tree/shared_text.h"

namespace vesk {

// A comment attached to a node. `text` has no "#" and no surrounding
// blanks. `standalone`: the comment stood on a line of its own before the
// node (written back as a comment line above it); otherwise it trailed the
// node on the node's own line (written back after the node on that line).
//
// `written` is the comment as a loaded text held it, written back instead
// of `text` so that a node written anew keeps its comment byte for byte;
// it is empty for a comment that no text held (one given as a value, whose
// `text` is written, with escapes where it needs them). For a trailing
// comment it is the rest of the node's line from the blanks before "#"
// ("   #  why"). For a standalone one it is every line between the node
// and what came before it: its comment lines as they stood, indentation
// included, and the blank lines among and around them as empty lines, each
// line ended by a line feed ("# a\n\n#   b\n"). A node that only blank lines
// separated from what came before it carries a standalone comment with an
// empty `text` and those lines, so that the gap comes back too.
//
// A node has one comment, but a text may put lines above it and a comment
// after it on its line (an item below a blank line, "- x  # why"): then
// the standalone comment holds the trailing one as `trailing`.
//
// `node_column`, for a standalone comment read from a text: the column the
// line of its node began at (its key's, its dash's). Its lines indented
// past that stood at the end of the collections that closed before the
// node (a commented-out last entry of a nested mapping), and are written
// back there, not at the node's column.
struct Comment {
  Comment() = default;
  Comment(SharedText text, bool standalone, SharedText written = SharedText())
      : text(std::move(text)), written(std::move(written)), standalone(standalone) {}

  HeapOptional<Comment> trailing;
  SharedText text;
  SharedText written;
  bool standalone = false;
  uint16_t node_column = 0;

  friend bool operator==(const Comment& a, const Comment& b) {
    return a.standalone == b.standalone && a.text == b.text && a.written == b.written &&
           a.node_column == b.node_column && a.trailing == b.trailing;
  }
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_COMMENT_H_
