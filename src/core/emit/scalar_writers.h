// The scalar writers: one scalar text as YAML text, appended to an output.
//
// Plain, single-quoted, double-quoted, literal and folded forms. The
// writers add no indentation before the scalar, no properties, no comments
// and no final line feed: those belong to the caller (the emitter, or the
// direct dumper of the Python layer).
//
// The one rule every writer keeps: the text they write reads back as the
// very same text. A style that cannot carry a text is replaced by one that
// can (written_notation says which), so a writer never fails and never
// changes content:
//   - plain is kept only for texts that read back as themselves in the
//     place they are written; others are quoted;
//   - single quotes only for texts without line breaks, C0 controls other
//     than tab, U+007F..U+009F, U+2028, U+2029 or characters YAML does not
//     print; others go in double quotes, the form that carries any text;
//   - literal and folded only in block context and for texts without such
//     characters or carriage returns; the chomping indicator follows the
//     text's final line feeds, and an indentation indicator is added when
//     the first non-empty line starts with white space.
// Texts must be UTF-8; a byte that is not is copied as it is, since no YAML
// form can carry it.
#ifndef VESK_CORE_EMIT_SCALAR_WRITERS_H_
#define VESK_CORE_EMIT_SCALAR_WRITERS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "core/tree/node.h"

namespace vesk {

// Where a scalar is written, as far as its form depends on it.
enum class ScalarContext : uint8_t {
  Block,     // a block value, sequence item or root
  BlockKey,  // an implicit key of a block mapping: one line, no block styles
  Flow,      // inside a flow collection: no block styles, flow indicators quoted
  FlowKey,   // a key inside a flow mapping
};

// What the writers need to know about the place of a scalar.
struct ScalarSlot {
  ScalarContext context = ScalarContext::Block;
  // The column continuation lines of a folded plain scalar and the body of
  // a block scalar are indented from: the column of the block collection
  // whose entry holds the scalar, or the root's column.
  size_t column = 0;
  // The block indentation an indentation indicator counts from: the column
  // of the block collection holding the scalar, 0 at the root (where
  // `column` is the document's offset).
  size_t indicator_base = 0;
  // Bytes of text allowed on the first line of a plain scalar before it is
  // folded; 0 never folds.
  size_t fold_width = 0;
  // The width of continuation lines: each holds at most width - 2 bytes of
  // text after its indentation (a longer word stays whole).
  size_t width = 80;
  // Spaces in front of block scalar body lines, beyond `column`.
  size_t indent = 2;
};

// The form `text` is written in when `wanted` is asked for at `context`.
// Plain texts that cannot stay plain get single quotes when they hold a
// backslash and single quotes can carry them, double quotes otherwise.
ScalarNotation written_notation(std::string_view text, ScalarNotation wanted,
                                ScalarContext context);

// True when `text` written plain at `context` reads back as itself, and the
// automatic style keeps it plain: a short run of ASCII letters and digits,
// a text the core schema types (null, true, -12, 0x1f, .inf), a decimal
// integer of any size, or a text without line breaks that starts with no
// indicator character, '#' or ':', is not a document marker, has no blank
// at either end, holds no ':' before a blank or at its end and no '#'
// after a blank (a URL or "a#b" stays plain) and, in flow context, holds
// none of ",?[]{}" and no ':' at all. The empty text is never plain: it
// reads back as "~".
bool plain_allowed(std::string_view text, ScalarContext context);

// Writes `text` in `style`, or in the form written_notation gives.
// `chomping` is the block-scalar indicator the node asks for; the text's
// final line feeds decide where they disagree.
void write_scalar_in_style(std::string& out, std::string_view text, ScalarNotation style,
                           ChompingMode chomping, const ScalarSlot& slot);

// Writes `text` plain when plain_allowed, folding it at slot.fold_width,
// else quoted.
void write_scalar_auto_style(std::string& out, std::string_view text, const ScalarSlot& slot);

// The direct dumper's form: block context at column 0.
void write_scalar_auto_style(std::string& out, std::string_view text, size_t fold_width,
                             size_t width);

// An apostrophe, the text with each apostrophe doubled, an apostrophe. A
// text single quotes cannot carry is written double-quoted instead.
void write_single_quoted(std::string& out, std::string_view text);

// A double quote, the text with escapes, a double quote: \0 \b \t \n \f \r
// \e \" \\ for those characters (a '/' needs none), \L and \P for U+2028
// and U+2029 (a YAML 1.1 reader breaks lines at them), \u and four
// lower-case hex digits for other C0 controls, U+007F..U+009F, U+FEFF,
// U+FFFE and U+FFFF. Always one line.
void write_double_quoted(std::string& out, std::string_view text);

// The text of a comment after its "# ": characters a YAML text may not
// hold (the ones write_double_quoted escapes as \u, and bytes that are not
// UTF-8, as \x and two hex digits) and U+2028 and U+2029, where a YAML 1.1
// reader would end the comment's line, are written as \u escapes, since a
// comment has no other way to carry them. Line breaks are the caller's.
void write_comment_text(std::string& out, std::string_view text);

// A literal or folded block scalar: the header ("|" or ">", an indentation
// indicator when needed, "-" or "+" when the text's final line feeds ask
// for it), `header_comment` as it is, a line feed, and the body lines
// indented by slot.column + slot.indent. No line feed follows the last
// line. Folded text is written so that it folds back into the text: a line
// feed between two lines that start with neither a blank nor a tab becomes
// an empty line. The caller checks that the text may be a block scalar
// (written_notation).
void write_block_scalar(std::string& out, std::string_view text, ScalarNotation style,
                        ChompingMode chomping, const ScalarSlot& slot,
                        std::string_view header_comment = {});

}  // namespace vesk

#endif  // VESK_CORE_EMIT_SCALAR_WRITERS_H_
