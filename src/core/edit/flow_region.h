// Edits inside a flow collection, written back in flow style in place.
//
// A flow collection ("[1, 2]", "{a: 1}") holds its entries between its
// brackets, often on one line with its key, its properties and a comment
// after it. An edit of something inside it that cannot change its own
// bytes alone (flow_splice.h) writes that collection again,
// from the tree as it is after the edit, in place of exactly its old bytes:
// the line's prefix, the key, the properties and what follows the closing
// bracket (a comment, the rest of an enclosing block) stay as they were.
// The outermost flow collection on the edit's path is the one written
// again; the block collections above it must all be written in the text.
#ifndef VESK_CORE_EDIT_FLOW_REGION_H_
#define VESK_CORE_EDIT_FLOW_REGION_H_

#include <optional>
#include <span>

#include "core/edit/source_regions.h"
#include "core/source/source_splice.h"
#include "core/tree/node.h"

namespace vesk {

// The outermost flow collection on a path, and its bytes in the text. The
// node stays where it is while an edit changes what it holds.
struct FlowTarget {
  Node* node = nullptr;
  SourceRange range;
};

// The outermost flow collection among the nodes `container` reaches (as
// far as they exist: a path that creates what is missing ends in the last
// that does), when every node above it is a block collection written in
// the text and it holds no merge key (whose copies the tree holds apart;
// looked for only when the text `may_merge`: the search reads the whole
// collection, a whole JSON document for an edit of its root's entries).
std::optional<FlowTarget> enclosing_flow(Node& root, std::span<const PathSegment> container,
                                         bool may_merge = true);

// Whether a "<<" key stands anywhere in the subtree: its text holds merges
// the tree holds as copies, so it cannot be written again from the tree.
bool holds_merge_key(const Node& node);

// The replacement of the target's bytes in `text` by its flow text as the
// tree now holds it. A comment inside the collection ends its line, and
// the collection goes on on the next, indented past the line it starts on.
std::optional<SpliceEdit> rewrite_flow(const FlowTarget& target, std::string_view text);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_FLOW_REGION_H_
