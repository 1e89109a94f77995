// Where an edit's text goes in the source, and what it says.
//
// Edits of a loaded document rewrite runs of whole lines of its source
// text: the lines of the entry or item they change (from its key or dash
// through its last line), or new lines after the last entry of a mapping.
// These helpers turn the source ranges of the nodes on an edit's path into
// such regions and insertion points, and render the new text with the
// emitter so that it fits there:
//   - The comment lines above a region stay in the text, so the new text
//     leaves out the standalone comment of the entry or item it renders
//     (the loader attached those lines to it).
//   - A region is a run of whole lines; a node ending in a block scalar
//     ends with its last body line, not in the next line's indentation.
//   - An entry or item on a line that also holds the dash of an enclosing
//     sequence item ("- a: 1", "- - x") is rendered at its own column and
//     keeps the line's dashes.
//   - A key's trailing comment stays on the key's line also when the new
//     value does.
#ifndef VESK_CORE_EDIT_EDIT_REGIONS_H_
#define VESK_CORE_EDIT_EDIT_REGIONS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/edit/source_regions.h"
#include "core/emit/splice_neighbours.h"
#include "core/errors/errors.h"
#include "core/emit/merge_writing.h"
#include "core/errors/result.h"
#include "core/source/block_layout.h"
#include "core/source/line_index.h"
#include "core/source/source_splice.h"
#include "core/tree/node.h"

namespace vesk {

// The text an edit splices into (the splice text, whose offsets the tree's
// source ranges give) with its line index, and the indentation its first
// block collections use (for new collections whose neighbours show none).
struct EditSource {
  std::string_view text;
  const LineIndex* lines = nullptr;
  BlockStyle style;
  // The pending splice's pieces, when known: which bytes earlier edits
  // already wrote anew.
  const PieceList* pieces = nullptr;
  // False when the text holds no "<<": no merge key is at work, and the
  // searches for one are skipped (each would read the whole text).
  bool may_merge = true;
  // Where the text writes "<<" and "?", when known: the mapping a merge key
  // may stand in is then found without reading its text.
  const MergeKeySpots* merge_spots = nullptr;
  // Where the pending splice's last pure insertion went, when it has one:
  // a new item next to the one it added goes in beside it.
  const SpliceState::LastInsertion* last_insertion = nullptr;
  // The run of added entries or items the last edit among them left.
  const AddedRun* added_run = nullptr;
};

// Whether the bytes [start, end) of the splice text still stand as
// written: no earlier edit replaced any of them or inserted text between
// them.
bool is_unedited(const EditSource& src, uint64_t start, uint64_t end);

// Whether an earlier edit wrote anew a node around `own`, the range of an
// entry's key or of an item's dash (rewritten_with_enclosing_node): that
// entry or item has no lines of its own left to rewrite or remove.
bool inside_rewritten_node(const EditSource& src, const SourceRange& own);

// Where the line that holds `at` starts as the pending pieces have it: at
// the last place on it before `at` where an earlier edit ended the line in
// front of an item standing on its parent's dash line (a new item went
// there, InsertedPiece::indent_after); at the dash of an item an earlier
// edit lifted onto the line above (the bytes from that line's end up to
// the dash removed), for the dash and what follows it on its line; else
// where the text's line starts. That line's indentation is the item's
// column.
uint64_t line_start_in_pieces(const EditSource& src, uint64_t at);

// The indentation of the line that holds `at`, as line_start_in_pieces
// finds that line.
uint64_t line_indent_in_pieces(const EditSource& src, uint64_t at);

// The indentation of new text inside the block collection `collection`:
// the steps its own nested collections and items show, the nearest first
// (its entries, then theirs, a bounded number of collections down), else
// the document's.
BlockStyle style_within(const Node& collection, const EditSource& src);

// The node's source range, or none (which compares equal to nullptr); for
// an alias, where it is written as a key (none elsewhere).
OptionalSourceRange range_of(const Node& node);

// Where the text of an in-place re-render goes, worked out before the tree
// changes.
struct Region {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t column = 0;
  // The start of the first line up to `column` when it holds more than
  // spaces there: the dashes of enclosing sequence items ("  - a: 1"). The
  // new text, rendered at `column`, takes it in place of its indentation.
  std::string_view prefix;
  // The region starts inside its text's line, where an earlier edit ended
  // the line in front of it (line_start_in_pieces): `prefix`, maybe empty,
  // takes the place of the first `column` columns all the same.
  bool mid_line = false;
  // The indentation of what is rendered inside the new text.
  BlockStyle style;
  // The lines around the region (neighbour_lines.h).
  SpliceNeighbours around;
  bool spliceable = false;
  // For an entry whose value an earlier edit set anew: the range of the
  // node that edit's text replaced. Entries added beside the entry keep
  // their texts when it is written again (only what was inside goes).
  std::optional<SourceRange> replaced;
};

// The region of stack[t] (an entry value of the mapping stack[t-1] under
// `key`, or an item of the sequence stack[t-1]): the lines from its key or
// dash through its last line. Worked out before the tree changes.
Region plan_region(std::span<Node* const> stack, size_t t, const Node* key,
                   const EditSource& src);

// The range of the node a re-render of stack[t] rewrites.
std::optional<SourceRange> rewritten_range(std::span<Node* const> stack, size_t t);

// The key of stack[t] when it is a mapping value reached by a key segment
// (none, else). Keep the handle while the key is read (see PairKey).
PairKey key_at(std::span<Node* const> stack, std::span<const PathSegment> path, size_t t);

// The new text of a region, rendered from the tree as it is now (in
// `r.style`). `fits` is
// cleared when the text cannot take the region's dash prefix (it starts
// with a comment line).
Result<std::string, EmitError> render_region(std::span<Node* const> stack,
                                             std::span<const PathSegment> path, size_t t,
                                             const Region& r, bool& fits);

// An item's text without the comment lines above it.
// With `before`, the anchors the text holds before it, its mappings' "<<"
// entries are written again (merge_writing.h).
Result<std::string, EmitError> render_item_text(const Node& item, uint64_t column,
                                                size_t depth, const BlockStyle& style,
                                                const SpliceNeighbours& around = {},
                                                const AnchorsBefore* before = nullptr);

// Turns an item's lines (rendered with its dash at `column`) into the text
// that goes in front of an item standing on its parent's dash line
// ("- - a"): the line's start is there already, and the item it goes before
// moves to the next line, at `column`, whose indentation the insertion
// owes (InsertedPiece::indent_after). False when the lines are not such.
bool onto_dash_line(std::string& lines, uint64_t column);

// An entry's text without the comment lines above its key, the key's
// trailing comment kept on its line.
Result<std::string, EmitError> render_entry_text(const Node& key, Node& value, uint64_t column,
                                                 size_t depth, const BlockStyle& style,
                                                 const SpliceNeighbours& around = {},
                                                 const AnchorsBefore* before = nullptr);

// The offset of the dash of a sequence item written in the text
// (item_dash of block_layout.h).
std::optional<uint64_t> dash_of(const EditSource& src, const Node& item);

// Where a new entry of the mapping `node` goes: after the line of its last
// entry written in the text, at the column of its keys.
struct Insertion {
  uint64_t position = 0;
  uint64_t column = 0;
  std::optional<SourceRange> owner;
  BlockStyle style;
  bool spliceable = false;
  // The lines after `position` (neighbour_lines.h).
  SpliceNeighbours around = {};
};

// Whether `value`'s text is an alias: it is one, or it is the anchored
// node the load moved to an alias's place (the value that defined it was
// overridden), which has no range; a value an earlier edit set has no
// anchor.
bool written_as_alias(const Node& value);

// Whether the entry `key` -> `value` reaches over other entries of its
// mapping: a repeated key (allowed by the load) keeps the first key's place
// and the last value's, so the lines between belong to other entries (an
// alias value, which has no range, tells it by its key written again).
bool spans_other_entries(const Node& key, const Node& value, const EditSource& src);

// Whether an earlier edit wrote the lines from `line` again for a node
// that begins at or before an entry's key (at `anchor`, ending at
// `key_end`) and reaches past it: the mapping that holds the entry, written
// again with the entries beside it, which that text holds too. Writing the
// entry's lines again would drop them.
bool holds_rewritten_holder(const EditSource& src, uint64_t line, uint64_t anchor,
                            uint64_t key_end);

// `end` moved to the end of an earlier replacement that starts at `line`
// and wrote anew a node after `anchor`: an entry whose value an earlier
// edit set (it has no range of its own) has the lines of that value's new
// text, which may reach past its key's line and the lines below it.
// `replaced`, when given, takes the range of the node that text replaced.
uint64_t past_rewritten_value(const EditSource& src, uint64_t line, uint64_t anchor,
                              uint64_t end, std::optional<SourceRange>* replaced = nullptr);

// The end of the lines of an entry at `column` whose value is an alias,
// from `end`, the end of its key's line: the alias may stand on a line of
// its own below the key ("foo:" then "  *x"), which has no range to say so.
uint64_t past_alias_value(const EditSource& src, uint64_t end, uint64_t column);

// Where new lines at `column` go at `position`, the end of what they
// follow: before a last line of spaces alone that has no line break, which
// would otherwise get one, and with it a line of a block scalar that keeps
// its final line breaks ("|+"); after it when it is already a line of a
// block scalar's body (last_blank_line_is_body).
uint64_t new_lines_at(const EditSource& src, uint64_t position, uint64_t column);

// Where a new entry of the mapping `node` goes: after the line of its last
// written entry (a block scalar's last body line), at the column of its
// keys; `owner` is the mapping's range.
Insertion plan_insertion(const Node& node, const EditSource* src);

// Where the comment lines directly above `line` (the first line of an
// entry or item at `column`) begin that belong to it: not those indented
// past its column, which close the block above it, nor a block that opens
// the document (a licence, what the file is for); `line` when there are
// none. They go with it when it goes, and a new sibling goes above them.
uint64_t own_comment_lines_start(const EditSource& src, uint64_t line, uint64_t column);

// The lines of an entry or item whose first line holds `first` (its key's
// first property, or its dash) and whose last holds `last` - 1, widened
// over the comment lines directly above it; none when its first line also
// holds an enclosing item's dash (before `column`).
std::optional<std::pair<uint64_t, uint64_t>> deletion_span(uint64_t first, uint64_t last,
                                                           uint64_t column,
                                                           const EditSource& src);

// `end` moved past the blank lines that follow it in the text as the
// pending pieces join it: bytes earlier edits removed there are passed over
// too, since the blank lines after them follow `end` now. A removal that
// ends at `end` and must not leave blank lines below a block scalar that
// keeps its final line breaks ("|+") reaches that far.
uint64_t past_joined_blank_lines(const EditSource& src, uint64_t end);

// `end` moved past the comment lines right below it that are indented
// deeper than `column` (blank lines among them included): they stood inside
// the block of the entry or item at `column` that ends at `end`, and left
// behind they would join a block scalar written before them.
uint64_t past_deeper_comments(const EditSource& src, uint64_t end, uint64_t column);

}  // namespace vesk

#endif  // VESK_CORE_EDIT_EDIT_REGIONS_H_
