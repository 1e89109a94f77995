// The settings of one serialisation of a document tree.
#ifndef VESK_CORE_EMIT_EMIT_OPTIONS_H_
#define VESK_CORE_EMIT_EMIT_OPTIONS_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace vesk {

// How emit_document lays a tree out. Plain values, copied by the emitter and
// kept by nothing after the call. The Python layer fills indent_mapping and
// indent_sequence with `indent`, and indent_offset with 0, when the caller
// names none.
//
// Settings that cannot produce text which reads back are raised to the
// nearest one that can, never refused: a nested block mapping or block
// scalar body is at least one column deeper than its parent, whatever
// `indent` or indent_mapping say, and the entries of a mapping written on a
// dash line ("- a: 1") line up with its first key.
struct EmitOptions {
  // Spaces in front of the body lines of a literal or folded block scalar,
  // counted from the column of the collection that holds it.
  size_t indent = 2;
  // Nesting limit: a node at depth max_depth or deeper fails the run. The
  // root has depth 0.
  size_t max_depth = 1000;
  // The line width for plain scalars: where the first line of a long plain
  // value is folded, and the width of its continuation lines.
  size_t width = 80;
  // Columns added for a block collection written below its key.
  size_t indent_mapping = 2;
  // Columns added for a block collection that is a sequence item.
  size_t indent_sequence = 2;
  // The column of the root node.
  size_t indent_offset = 0;
  // Write "---\n" before and "...\n" after the document.
  bool explicit_start = false;
  bool explicit_end = false;
  // Write the entries of block mappings ordered by key text (byte order,
  // stable; keys that are not scalars count as the empty text). The tree is
  // not reordered.
  bool sort_keys = false;
  // Columns the dashes of a block sequence written below its key stand
  // right of the key (0: at the key's column); unset, indent_mapping.
  std::optional<size_t> indent_key_sequence;
  // Write a mapping item from its dash line also when values of it are block
  // collections ("- name: x" then "  env:" and its lines), as the lines of
  // most files do; otherwise such an item starts below a dash of its own.
  bool compact_block_items = false;
  // End a dash line that holds nothing but its dash with a blank ("- "),
  // as the writers do; lines written into a file end at the dash instead,
  // as the file's own do (linters refuse a blank at a line's end).
  bool blank_after_bare_dash = true;
  // Write an item that stays on its dash line (a scalar, an alias, a flow
  // collection) at the column a compact mapping item's keys take
  // ("-   x" with indent_sequence 4), as lines written into a file whose
  // items read that way must; the writers write "- x" whatever the indent.
  bool align_inline_items = false;
  // Write the "<<" entries a loaded mapping merged from aliases in place of
  // the pairs they brought in, where the text then reads back as the same
  // tree (merge_writing.h); otherwise those pairs are written as they
  // stand. For trees loaded from text.
  bool keep_merge_keys = false;
  // The text the tree's source ranges point into, when they do (empty when
  // unknown). Comment lines that a text put at the end of nested block
  // collections (read as the next node's, indented past it) go to the
  // collection whose column they stood at in it, not one level off where
  // the text's indentation differs from the writer's.
  std::string_view source_text;
};

}  // namespace vesk

#endif  // VESK_CORE_EMIT_EMIT_OPTIONS_H_
