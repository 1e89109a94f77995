// The written form of a node's properties: its anchor and its tag.
#ifndef VESK_CORE_TREE_NODE_PROPERTIES_H_
#define VESK_CORE_TREE_NODE_PROPERTIES_H_

#include <string>

#include "core/tree/node.h"
#include "core/tree/tag.h"

namespace vesk {

// Appends `tag` so that it reads back as the same full tag (fmt_tag): the
// shorthand "!suffix" or "!!suffix" for the "!" and "!!" handles, the
// verbatim "!<...>" form for every other handle (the tree keeps a %TAG
// handle as the prefix it stood for, and no directive is written). Bytes a
// tag cannot hold as they are (and "%" itself) are %-escaped.
void write_tag(std::string& out, const Tag& tag);

// Appends "&" and the anchor and a blank when there is an anchor, then the
// tag and a blank when there is a tag: '&a ', '!!str ', '&a !t '.
void write_node_properties(std::string& out, const NodeMeta& meta);

inline bool has_properties(const NodeMeta& meta) { return meta.anchor() || meta.tag(); }

// Whether `node` or any node inside it, keys included, defines an anchor.
bool defines_anchor(const Node& node);

}  // namespace vesk

#endif  // VESK_CORE_TREE_NODE_PROPERTIES_H_
