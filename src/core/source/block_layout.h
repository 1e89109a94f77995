// How a text lays out its block collections, learned from its lines.
//
// Edits are spliced into the text as runs of whole lines at the columns
// its collections already use, so what matters is that each block
// collection has one column: a mapping's keys all start there, a
// sequence's dashes all stand there. Which column that is, relative to the
// parent, is the file's own choice: two, four, three or one columns per
// level, sequences indented below their key or written at its column
// ("key:" then "- a"), mixed between collections. The first child of each
// collection gives its column; a sibling elsewhere is the one layout that
// cannot be spliced (the text would not show where a new sibling goes).
//
// Properties stand before the node they belong to and are not part of its
// source range: a key "&k a" or "!t a" starts its entry at the property
// (a key after "?" at the indicator, explicit_keys.h),
// and an item's dash may stand with the item's properties alone on the line
// above it ("- &base" then the mapping's lines).
#ifndef VESK_CORE_SOURCE_BLOCK_LAYOUT_H_
#define VESK_CORE_SOURCE_BLOCK_LAYOUT_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/emit/block_style.h"
#include "core/source/line_index.h"
#include "core/source/text_facts.h"
#include "core/tree/node.h"

namespace vesk {

// What new lines written into a text must look like: its line breaks, and
// the indentation of its first block collections, which new collections
// take where their neighbours show none.
struct TextLayout {
  bool crlf = false;  // lines end in "\r\n"
  BlockStyle style;
};

// The layout of `text` for edits of `root`, the tree loaded from it; none
// when edits cannot be spliced into it (a carriage return that does not end
// a line, as `facts` say; without them they are read now). Whether the siblings an edit reaches stand in one column is
// asked of each edit's own collections (children_stand_in_column): a
// document is not read to its end before its first edit.
std::optional<TextLayout> learn_text_layout(const Node& root, std::string_view text,
                                            const LineIndex& lines,
                                            const TextFacts* facts = nullptr);

// The line feeds of `text` as "\r\n" (those that already are stay).
void end_lines_with_crlf(std::string& text);

// `text`, written anew in place of `old_text`, with old_text's byte-order
// mark and, when its first line ends in "\r\n", those line ends.
std::string with_line_ends_of(std::string_view old_text, std::string text);

// The block-collection half of learn_text_layout: the style of the first
// block collections below a key and below a dash, read from the first few
// children of the first few collections in text order.
BlockStyle first_block_style(const Node& root, std::string_view text, const LineIndex& lines);

// Whether the children of the block collection `collection` at `positions`
// (out of range: none), its first and its last written child stand in one
// column, where new siblings go: the first written child gives it. Keys
// written after "?" (explicit_keys.h) and aliases as keys (where
// Alias::key_range says) count as any other; a block sequence as a key
// does not fit, and an item whose dash cannot be found shows no column.
// Children
// without a range (added by edits, brought in by merge keys) and alias
// items have no lines of their own to check. Reads only those children.
bool children_stand_in_column(const Node& collection, std::span<const size_t> positions,
                              std::string_view text, const LineIndex& lines);

// Where the node at `offset` begins with the properties written before it
// on its line ("&k a", "!t &x b"): the first property's offset, or
// `offset` without any.
uint64_t start_before_properties(std::string_view text, const LineIndex& lines, uint64_t offset);

// The column of a mapping entry whose key starts at `key_start`: that of
// its entry_start (the "?" before an explicit key, its first property, or
// the key).
uint64_t entry_column(std::string_view text, const LineIndex& lines, uint64_t key_start);

// The offset of the dash of a block-sequence item: on the item's own line
// before it and its properties, or, when the item begins its line, alone
// on the line above with the item's properties or a comment. None for an
// item without a source range (an alias, one an edit added) or without a
// dash where one must stand.
std::optional<uint64_t> item_dash(std::string_view text, const LineIndex& lines,
                                  const Node& item);

// How many columns right of its dash (at `dash`) an item's content starts
// on the dash line: the first key of a mapping item ("-   name: x": 4), or
// a scalar or flow item with its properties ("-   x"). None when the
// content starts on a later line. New items written beside it keep that
// gap, so a file whose items read "-   x" gets "-   y", not "- y".
std::optional<size_t> item_content_gap(std::string_view text, const LineIndex& lines,
                                       const Node& item, uint64_t dash);

}  // namespace vesk

#endif  // VESK_CORE_SOURCE_BLOCK_LAYOUT_H_
