// A comment as it travels with a node.
#ifndef VESK_CORE_TREE_COMMENT_H_
#define VESK_CORE_TREE_COMMENT_H_

#include "core/tree/shared_text.h"

namespace vesk {

// A comment attached to a node. `text` has no "#" and no surrounding
// blanks. `standalone`: the comment stood on a line of its own before the
// node (written back as a comment line above it); otherwise it trailed the
// node on the node's own line (written back after the node on that line).
struct Comment {
  SharedText text;
  bool standalone = false;

  friend bool operator==(const Comment& a, const Comment& b) {
    return a.standalone == b.standalone && a.text == b.text;
  }
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_COMMENT_H_
