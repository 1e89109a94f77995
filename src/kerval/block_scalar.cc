// Literal ('|') and folded ('>') block scalars: the header with its
// indentation and chomping indicators, the content indentation, line
// joining, and the final line breaks.
#include <algorithm>

#include "kerval/scanner.h"

namespace kerval {

namespace {

// Unicode White_Space.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool has_visible_character(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const int len = utf8_length(*p);
    if (!is_unicode_space(utf8_decode(p, len))) return true;
    p += len;
  }
  return false;
}

}  // namespace

template <class Input>
void Scanner<Input>::read_block_scalar_indent(uint64_t block_indent, std::string& breaks) {
  for (;;) {
    if constexpr (Input::kLendsText) {
      // The indentation in one step.
      const std::string_view rest = input_.rest();
      const uint64_t room = block_indent > position_.column ? block_indent - position_.column : 0;
      size_t spaces = 0;
      while (spaces < room && spaces < rest.size() && rest[spaces] == ' ') ++spaces;
      input_.skip_bytes(spaces);
      move_by_chars(spaces);
    }
    input_.look_ahead(2);
    while (position_.column < block_indent && peek() == ' ') {
      skip_blank();
      input_.look_ahead(2);
    }
    if (input_.is_exhausted() || !is_break(peek())) return;
    read_line_break();
    breaks += '\n';
  }
}

template <class Input>
Status Scanner<Input>::read_block_scalar(bool literal) {
  save_simple_key();
  simple_key_allowed_ = true;
  const Position mark = position_;
  skip_non_blank();
  Chomping chomping = Chomping::Clip;
  uint64_t increment = 0;
  unroll_non_block_indents();

  // Header: chomping and indentation indicators in either order.
  auto read_chomping = [&] {
    const char32_t c = peek();
    if (c != '+' && c != '-') return false;
    chomping = c == '+' ? Chomping::Keep : Chomping::Strip;
    skip_non_blank();
    return true;
  };
  auto read_increment = [&]() -> Status {
    const char32_t c = peek();
    if (!is_digit(c)) return {};
    if (c == '0') return ParseFailure(ParseFailureKind::BlockScalarZeroIndent, mark);
    increment = c - '0';
    skip_non_blank();
    return {};
  };
  if (read_simple_block_scalar_now(literal, mark)) return {};
  input_.look_ahead(2);
  if (read_chomping()) {
    KERVAL_TRY(read_increment());
  } else {
    KERVAL_TRY(read_increment());
    if (increment > 0) read_chomping();
  }
  KERVAL_TRY(skip_blanks_before_comment(true));
  input_.look_ahead(2);
  bool header_break = false;
  if (!input_.is_exhausted()) {
    const char32_t c = peek();
    if (!is_printable(c)) return ParseFailure::unexpected_character(position_, c);
    if (!is_break(c)) return ParseFailure(ParseFailureKind::BlockScalarHeaderJunk, mark);
    read_line_break();
    header_break = true;
  }
  input_.look_ahead(2);
  if (!input_.is_exhausted() && peek() == '\t') {
    return ParseFailure(ParseFailureKind::BlockScalarLeadingTab, mark);
  }

  // Content indentation: given, or the deepest of the leading empty lines
  // and the first content line.
  std::string trailing_breaks;
  uint64_t block_indent;
  if (increment > 0) {
    block_indent = static_cast<uint64_t>(std::max<int64_t>(indent_, 0)) + increment;
    read_block_scalar_indent(block_indent, trailing_breaks);
  } else {
    uint64_t max_column = 0;
    for (;;) {
      if constexpr (Input::kLendsText) move_by_chars(input_.skip_spaces());
      input_.look_ahead(2);
      while (peek() == ' ') {
        skip_blank();
        input_.look_ahead(2);
      }
      max_column = std::max(max_column, position_.column);
      if (input_.is_exhausted() || !is_break(peek())) break;
      read_line_break();
      trailing_breaks += '\n';
    }
    block_indent = std::max(static_cast<uint64_t>(indent_ + 1), max_column);
  }

  auto queue_scalar = [&](std::string value, const Position& from, bool indented) {
    Token& t = new_token(TokenKind::Scalar, from, position_);
    t.style = literal ? ScalarStyle::Literal : ScalarStyle::Folded;
    t.chomping = chomping;
    TokenDetails& details = t.mutable_details();
    details.block_indicator = mark;
    if (indented && has_visible_character(value)) details.content_indent = block_indent;
    t.text = own(std::move(value));
  };

  if (input_.is_exhausted()) {
    std::string value;
    if (chomping == Chomping::Keep && position_.line != mark.line) {
      if (position_.column != 0 && trailing_breaks.empty()) {
        if (header_break) value = "\n";
      } else {
        value = trailing_breaks;
      }
    }
    queue_scalar(std::move(value), mark, false);
    return {};
  }

  // The first content line.
  if (!is_printable(peek())) return ParseFailure::unexpected_character(position_, peek());
  const auto column = static_cast<int64_t>(position_.column);
  if (column < static_cast<int64_t>(block_indent) && column > indent_) {
    // Only a top-level scalar can meet column 0 here; a document marker or
    // a comment there ends it.
    input_.look_ahead(4);
    if (column != 0 || !(at_document_marker() || peek() == '#')) {
      return fail(ParseFailureKind::BlockScalarBadIndentation);
    }
  }
  const Position content_start = position_;

  std::string value;
  bool leading_break = false;  // a line break ended the previous content line
  bool leading_blank = false;
  bool ended_inside_line = false;  // the last content line ran into the end
  // Whether every line taken so far is known to be printable; when so, the
  // text need not be searched for a character that is not.
  bool all_printable = false;
  if constexpr (Input::kLendsText) all_printable = true;
  while (position_.column == block_indent && !input_.is_exhausted()) {
    input_.look_ahead(4);
    const char32_t c = peek();
    if (!is_printable(c)) return ParseFailure::unexpected_character(position_, c);
    if (block_indent == 0 && at_document_marker()) break;

    const bool this_blank = is_blank(c);
    if (!literal && leading_break && !leading_blank && !this_blank) {
      // Folding: a line break between two ordinary lines becomes a space;
      // with empty lines between them each gives one line feed.
      if (trailing_breaks.empty()) {
        value += ' ';
      } else {
        value += trailing_breaks;
      }
    } else {
      if (leading_break) value += '\n';
      value += trailing_breaks;
    }
    leading_break = false;
    trailing_breaks.clear();
    leading_blank = this_blank;

    if constexpr (Input::kLendsText) {
      const TextInput::Run run = input_.text_measure_to_break();
      all_printable = all_printable && run.printable;
      // Room for a few lines like the first one at once: an empty string
      // grows to fit exactly the first line, then reallocates at once.
      if (value.capacity() < value.size() + run.bytes + 1) {
        value.reserve(2 * (value.size() + run.bytes) + 2);
      }
      value.append(input_.rest().substr(0, run.bytes));
      input_.skip_bytes(run.bytes);
      move_by_chars(run.chars);
    } else {
      move_by_chars(input_.take_to_break(value));
    }
    input_.look_ahead(2);
    if (input_.is_exhausted()) {
      ended_inside_line = true;
      break;
    }
    if (peek() == 0) return ParseFailure::unexpected_character(position_, 0);
    read_line_break();
    leading_break = true;
    read_block_scalar_indent(block_indent, trailing_breaks);
  }
  input_.look_ahead(1);
  if (!input_.is_exhausted() && !is_printable(peek())) {
    return ParseFailure::unexpected_character(position_, peek());
  }

  // Chomping. A last content line that runs into the end of the input
  // counts as ended by a line break; a tail of blanks that never reached
  // the content indentation changes nothing.
  if (chomping != Chomping::Strip) {
    if (leading_break || ended_inside_line) value += '\n';
  }
  if (chomping == Chomping::Keep) value += trailing_breaks;

  if (!all_printable) {
    if (char32_t bad = find_non_printable(value); bad != kNoCharacter) {
      return ParseFailure::unexpected_character(content_start, bad);
    }
  }
  queue_scalar(std::move(value), content_start, true);
  return {};
}

// Most block scalars read in one pass: what the general read above makes
// of them, built without its steps per character and line. The text is
// looked at first (over a stream, only what its window holds) and nothing
// moves unless the whole scalar is of this kind.
template <class Input>
bool Scanner<Input>::read_simple_block_scalar_now(bool literal, const Position& mark) {
  const std::string_view rest = bytes_at_hand(input_);
  size_t i = 0;
  Chomping chomping = Chomping::Clip;
  if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
    chomping = rest[i] == '+' ? Chomping::Keep : Chomping::Strip;
    ++i;
  }
  if (i >= rest.size() || rest[i] != '\n') return false;
  const size_t first_line = i + 1;
  size_t indent = 0;
  while (first_line + indent < rest.size() && rest[first_line + indent] == ' ') ++indent;
  // The content indentation is the first line's (no empty line before it),
  // and the line must belong to the scalar.
  if (indent == 0 || static_cast<int64_t>(indent) <= indent_) return false;
  auto printable_ascii = [](char c) { return c >= ' ' && c <= '~'; };

  std::string& value = scratch_block_;
  value.clear();
  size_t at = first_line + indent;  // the first character of a content line
  uint64_t lines = 0;
  size_t next_indent = 0;
  size_t next = 0;  // where the line after the scalar stops being indentation
  for (;;) {
    size_t end = at;
    while (end < rest.size() && printable_ascii(rest[end])) ++end;
    // A line that is empty, holds a tab, a carriage return or any other
    // character than printable ASCII, or runs into the end of the text.
    if (end == at || end >= rest.size() || rest[end] != '\n') return false;
    if (lines != 0) value += literal ? '\n' : ' ';
    value.append(rest.data() + at, end - at);
    ++lines;
    next_indent = 0;
    while (end + 1 + next_indent < rest.size() && rest[end + 1 + next_indent] == ' ') {
      ++next_indent;
    }
    next = end + 1 + next_indent;
    if (next_indent > indent) return false;  // a more indented line
    if (next == rest.size()) {
      // The end of the text; a stream may go on past its window.
      if (!Input::kLendsText || next_indent != 0) return false;
      break;
    }
    // An empty line, a tab or any other character than printable ASCII
    // begins the next line: the general read decides.
    if (rest[next] == ' ' || !printable_ascii(rest[next])) return false;
    if (next_indent < indent) break;
    at = next;
  }
  if (chomping != Chomping::Strip) value += '\n';

  // The general read would have looked this far ahead (a stream's window
  // moves on; `rest` is not looked at again).
  input_.look_ahead(Input::max_look_ahead());
  if (chomping != Chomping::Clip) skip_non_blank();
  input_.skip_bytes(1 + indent);
  position_.char_index += 1 + indent;
  ++position_.line;
  position_.column = indent;
  position_.byte_offset = input_.consumed_bytes();
  const Position content_start = position_;
  const size_t content_bytes = next - first_line - indent;
  input_.skip_bytes(content_bytes);
  position_.char_index += content_bytes;
  position_.line += lines;
  position_.column = next_indent;
  position_.byte_offset = input_.consumed_bytes();
  line_break_seen_ = true;

  Token& t = new_token(TokenKind::Scalar, content_start, position_);
  t.style = literal ? ScalarStyle::Literal : ScalarStyle::Folded;
  t.chomping = chomping;
  TokenDetails& details = t.mutable_details();
  details.block_indicator = mark;
  details.content_indent = indent;
  t.text = own_scratch(value);
  return true;
}

template void Scanner<TextInput>::read_block_scalar_indent(uint64_t, std::string&);
template void Scanner<StreamInput>::read_block_scalar_indent(uint64_t, std::string&);
template Status Scanner<TextInput>::read_block_scalar(bool);
template Status Scanner<StreamInput>::read_block_scalar(bool);
template bool Scanner<TextInput>::read_simple_block_scalar_now(bool, const Position&);
template bool Scanner<StreamInput>::read_simple_block_scalar_now(bool, const Position&);

}  // namespace kerval
