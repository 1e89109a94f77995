// Edit paths through a document tree, and what they tell about splicing.
//
// An edit names its target by a path of keys and positions from the root.
// These functions walk such paths, decide whether the nodes on a path allow
// the edit to be written into the source text in place, and carry an old
// node's comment, anchor, tag and style over to the node that replaces it.
// They read the tree only (carry_node_metadata builds a new node) and run
// without the interpreter lock.
#ifndef VESK_CORE_EDIT_SOURCE_REGIONS_H_
#define VESK_CORE_EDIT_SOURCE_REGIONS_H_

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/errors/errors.h"
#include "core/errors/result.h"
#include "core/schema/schema.h"
#include "core/tree/node.h"

namespace vesk {

// One step of an edit path: a mapping key (its text) or a sequence position
// (negative counts from the end).
using PathSegment = std::variant<std::string, int64_t>;

// The segment as written: the key text, or the position in decimal.
std::string segment_text(const PathSegment& segment);

// The structural match used to find keys on edit paths: scalars by text
// alone (style, chomping and metadata ignored), mappings by entries in any
// order, sequences item by item, nulls always; aliases never match, not
// even each other.
bool node_matches(const Node& a, const Node& b);

// The first entry of `mapping`, in stored order, whose key is a scalar with
// exactly `key` as its text, else one whose key is a collection known by
// that text (find_collection_key); end() when there is none.
MappingPairs::iterator find_entry_by_text(Mapping& mapping, std::string_view key);
MappingPairs::const_iterator find_entry_by_text(const Mapping& mapping, std::string_view key);

// The nodes visited along `path`: the root, then one node per segment. A
// key descends into a mapping entry's value; a position into a sequence
// item (negative counts from the end). Fails with missing-path (no such
// key, a position out of range, written as given) or
// cannot-descend-into-scalar (a key at a non-mapping, a position at a
// non-sequence).
Result<std::vector<Node*>, PathError> collect_path_nodes(Node& root,
                                                         std::span<const PathSegment> path);

// A failed walk of `path` as an edit reports it. A walk that stops inside
// an alias's node is an edit through the alias, refused as such: the
// alias stands for a node written elsewhere, so "no such key" or "not a
// mapping" would name the wrong fault.
EditError edit_path_error(const Node& root, std::span<const PathSegment> path, PathError error);
Result<const Node*, PathError> find_node_at_path(const Node& root,
                                                 std::span<const PathSegment> path);

// Whether the nodes of a path allow an in-place edit: none is an alias or a
// flow collection and each carries a source range; the last one, when a
// sequence, has no alias items.
// Entries and items without a source range (those a merge key brought in,
// or an earlier edit added or set anew) are left to the edit.
bool path_is_spliceable(std::span<Node* const> stack);

// The node whose text ends that of `node`: the last item or entry value of
// a block collection, all the way down (`node` itself when it is no block
// collection or an empty one).
const Node& last_written_node(const Node& node);

// Whether the text of `node` ends with a block scalar that keeps its final
// line breaks ("|+"): blank lines written right after it become part of
// its value, so a removal of what follows it takes the blank lines below
// the removed lines too.
bool ends_with_kept_block_scalar(const Node& node);

// Whether the text of `node` ends with a block scalar ("|", ">-", ...).
bool ends_with_block_scalar(const Node& node);

// `end` moved past the lines of spaces alone after it through the last one
// wider than `column`. Below a block scalar of an entry or item at
// `column`, such a line may hold spaces past the body's indentation, which
// makes it a line of the body: a removal that would bring it there takes it.
uint64_t past_wide_blank_lines(std::string_view text, uint64_t end, uint64_t column);

// The node that takes `old`'s place when `fresh` is set over it. Of the
// same kind: `fresh`'s content with `old`'s comment, anchor and tag (a tag
// of `fresh`'s own wins; a standard "!!" tag, which only names the old
// value's type, is not carried), collections in flow style when either was; a
// scalar keeps `old`'s quoted style when `fresh` is plain and its text reads
// as text under `schema` and holds no blank or indicator; `old`'s block
// style also when `fresh` is double-quoted (a string), with the chomping its
// new text needs. Of another kind: `fresh` with `old`'s anchor, so aliases
// to it still resolve, and `old`'s trailing comment when `fresh` is written
// on the same line (a scalar, a null, a flow collection).
Node carry_node_metadata(Node fresh, const Node& old, const SchemaHandle& schema);

// Quotes the plain scalars of a new node (keys included) whose text the core
// schema reads as text but `schema` would read as something else, so the
// document reads them back as the strings they were.
void quote_for_schema(Node& node, const SchemaHandle& schema);

// Whether `text`, written plain, reads as a string under `schema`.
bool plain_reads_as_text(const SchemaHandle& schema, std::string_view text);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_SOURCE_REGIONS_H_
