// The lines around a text written to go between lines of another.
//
// The editing code renders entries and items in place of lines of a loaded
// text. A block scalar's body runs on over every line indented as deep as
// it, comment lines included, and one that keeps its final line breaks
// ("|+", ">+") over blank lines as well; a line of spaces alone that is
// wider than the body's indentation is a line of its body whatever its
// chomping. So a rendered text that starts right below such a body, or one
// that ends in such a body above kept lines, could lend lines to the scalar
// or take lines from its neighbours. These facts, learnt from the text
// around the place, let the emitter write its text so that neither happens
// (see render_mapping_entry).
#ifndef VESK_CORE_EMIT_SPLICE_NEIGHBOURS_H_
#define VESK_CORE_EMIT_SPLICE_NEIGHBOURS_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace vesk {

struct SpliceNeighbours {
  // The lines before end with the body of a block scalar, and whether that
  // scalar keeps its final line breaks: comment lines written first stand
  // left of its body, and blank lines written first are left out when it
  // keeps them (they would be read as more of its value).
  bool after_block_scalar = false;
  bool after_kept_line_breaks = false;
  // The lines after begin with blank lines (spaces alone), the widest of
  // them `blank_width` wide, and then, when the first other line is a
  // comment line, with one whose "#" stands at `comment_column`. A text
  // that would end in a block scalar's body that takes them in writes that
  // scalar double-quoted instead.
  std::optional<size_t> blank_width;
  std::optional<size_t> comment_column;
  // The text the lines go into, which the source ranges of the nodes
  // written again point into (empty when unknown): comment lines that
  // closed nested collections there go back to the collection whose column
  // they stood at (EmitOptions::source_text), whatever the text's steps.
  std::string_view source_text;
};

}  // namespace vesk

#endif  // VESK_CORE_EMIT_SPLICE_NEIGHBOURS_H_
