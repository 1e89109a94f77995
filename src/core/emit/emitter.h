// The emitter: document trees written back as YAML text.
//
// The only writer of trees in the system: documents are re-serialised with
// it, JSON values and NumPy arrays go through it, and the editing code
// renders single sequence items and mapping entries with it before
// splicing them into a source text.
//
// Block style throughout, except for collections whose flow_style is set,
// which are written in flow style with everything inside them. Scalar texts
// go through the scalar writers (scalar_writers.h); this layer decides
// indentation, line breaks, block and flow layout, anchors and tags,
// comments, key order, document markers and the depth limit. Every node
// ends its text with a line feed.
//
// What it writes reads back (load_document) as the same tree: the same
// structure, scalar texts, anchors, aliases and full tags. What may change
// is only what the text cannot carry as it is:
//   - a scalar style that cannot hold its text where it stands (see
//     scalar_writers.h), and an empty block collection, which is written
//     "{}" or "[]" and so reads back in flow style;
//   - a Null node, written "null", which reads back as that plain scalar
//     (loading makes Null only for a document with no content);
//   - comments, which read back attached wherever the loader attaches the
//     lines they are written on: a standalone comment of a value or item
//     is written on its own line before its entry, a trailing comment of a
//     block scalar on its header line, one of a block collection on a line
//     after it. A comment read from a text (comment.h) is written as that
//     text held it: its lines and blank lines, those of a block collection
//     between its key and its first entry, a trailing one of a block
//     collection on the line of its key or dash, and one after a node
//     inside a flow collection after that node, the collection going on
//     on the next line.
//
// Trees of any depth are walked with an explicit stack; the one failure is
// the depth limit of EmitOptions.
#ifndef VESK_CORE_EMIT_EMITTER_H_
#define VESK_CORE_EMIT_EMITTER_H_

#include <cstddef>
#include <string>

#include "core/emit/block_style.h"
#include "core/emit/emit_options.h"
#include "core/emit/merge_writing.h"
#include "core/emit/splice_neighbours.h"
#include "core/errors/errors.h"
#include "core/errors/result.h"
#include "core/tree/node.h"

namespace vesk {

// The longest key written without "?": a reader takes a key as implicit only
// while it sees the ":" within 1024 characters of the key's start, so longer
// keys are written explicitly ("? key" and ":" on the next line).
inline constexpr size_t kMaxImplicitKeyBytes = 1000;

// One tree as a YAML document. On failure (a node at depth max_depth or
// deeper) no text is returned. `closing_lines`, lines in the form of a
// loaded comment's `written` (comment.h), go after the root, before any
// "...": the comment lines its text had after the document's last node
// (closing_comments.h). `opening_lines`, in the same form, go before the
// root in place of the root's own comment lines; the root of a document
// without content (is_empty_document_root) is written as them alone.
Result<std::string, EmitError> emit_document(const Node& root, const EmitOptions& options,
                                             std::string_view closing_lines = {},
                                             std::string_view opening_lines = {});

// Whether `root` is what a document without content loads as: the null
// node, or (after a "---") the parser's empty node, a plain "~" that takes
// no text; neither with an anchor or tag. Comment lines alone read back as
// it.
bool is_empty_document_root(const Node& root);

// The settings that lay block collections out as `style` says, mapping
// items written from their dash line (compact_block_items), dash lines
// without a blank at their end; the defaults of EmitOptions otherwise.
EmitOptions emit_options_for(const BlockStyle& style);

// The text of one block-sequence item ("- " and the item) whose dash
// stands at `column`, for splicing into a sequence at nesting depth
// `depth`; collections inside it are indented as `style` says. Other
// settings: the defaults of EmitOptions. `around`: the lines it goes
// between; the text neither takes them into a block scalar nor lends them
// lines of its own (splice_neighbours.h). With `before`, the anchors the text
// holds before the item, its mappings' "<<" entries are written again
// (EmitOptions::keep_merge_keys).
Result<std::string, EmitError> render_sequence_item(const Node& item, size_t column,
                                                    size_t depth, const BlockStyle& style,
                                                    const SpliceNeighbours& around = {},
                                                    const AnchorsBefore* before = nullptr);

// The text of one block-mapping entry whose key stands at `column`, in a
// mapping at nesting depth `depth`. Same settings; `before`: the anchors
// before the entry's value, its key's included.
Result<std::string, EmitError> render_mapping_entry(const Node& key, const Node& value,
                                                    size_t column, size_t depth,
                                                    const BlockStyle& style,
                                                    const SpliceNeighbours& around = {},
                                                    const AnchorsBefore* before = nullptr);

}  // namespace vesk

#endif  // VESK_CORE_EMIT_EMITTER_H_
