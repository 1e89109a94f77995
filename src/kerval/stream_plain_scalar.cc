// The one-line plain scalar over the streaming input: most plain scalars
// of a stream lie, with what decides their end, well inside the window of
// the current block, and are read there in one step.
#include "kerval/scanner.h"

namespace kerval {

// The scalars and the outcome are those of read_one_line_plain_scalar over
// a whole text: words of ASCII-led content on one line, ended by ": ", in
// flow context by a flow indicator, and in block context by a line break
// after which a line indented less than `limit` begins, or by a comment
// after spaces. Anything that reaches the window's end (where the stream
// may go on) is left to the general loop, untouched; so is a scalar that
// does not end its line when `line_must_end` is set. The text is lent from
// the window (a refill moving the cursor on leaves it where it is).
template <class Input>
bool Scanner<Input>::read_one_line_plain_scalar_in_window(int64_t limit, size_t insert_at,
                                                          bool line_must_end) {
  const std::string_view rest = input_.window();
  if (rest.size() < 2) return false;
  const bool flow = in_flow();
  const auto c = static_cast<unsigned char>(rest[0]);
  if (c <= ' ' || c >= 0x7F || c == '#' || (flow && c == '-')) return false;
  if (c == ':' && (is_blankz(rest[1]) || (flow && is_flow_indicator(rest[1])))) return false;
  if (position_.column == 0 && at_document_marker()) return false;

  const TextInput window(rest);
  const TextInput::Run run = window.text_measure_plain_run(flow, 1);
  if (!run.printable) return false;
  size_t end = 1 + run.bytes;
  uint64_t chars = 1 + run.chars;
  size_t next = end;  // where the cursor ends up
  if (end < rest.size() && rest[end] == ' ' &&
      !extend_plain_over_inner_spaces(window, flow, end, chars, next)) {
    return !flow && read_plain_scalar_before_comment(insert_at, end, chars);
  }
  // The character that ended the scalar, and the one after it (which
  // decides a ':'), must be in the window.
  if (next + 1 >= rest.size()) return false;
  bool line_ends = false;
  if (rest[next] != ':' && !(flow && is_flow_indicator(rest[next]))) {
    if (flow) return false;
    next = line_after_plain_scalar(rest, end, limit);
    if (next == 0) return false;
    line_ends = true;
  } else if (line_must_end) {
    return false;
  }

  ScanText text = input_.lend(rest.substr(0, end));
  // The general loop would have looked this far ahead for the run.
  input_.look_ahead(Input::max_look_ahead());
  const Position start = position_;
  input_.skip_bytes(end);
  move_by_chars(chars);
  const Position end_mark = position_;
  if (line_ends) {
    skip_line_feed_and_indentation(next - end - 1);
  } else {
    input_.skip_bytes(next - end);
    move_by_chars(next - end);
    line_break_seen_ = false;
  }
  new_token_at(insert_at, TokenKind::Scalar, start, end_mark).text = std::move(text);
  return true;
}

template bool Scanner<StreamInput>::read_one_line_plain_scalar_in_window(int64_t, size_t, bool);

}  // namespace kerval
