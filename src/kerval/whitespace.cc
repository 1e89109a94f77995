// What lies between tokens: blanks, line breaks, comments and a leading
// byte-order mark; and the edges of documents ("---", "...") and of the
// stream. Every comment becomes a Comment token in input order.
#include "kerval/scanner.h"

namespace kerval {

template <class Input>
Status Scanner<Input>::skip_between_tokens(bool& after_comment) {
  after_comment = false;
  auto after_line_break = [this] {
    if (!in_flow()) simple_key_allowed_ = true;
  };
  for (;;) {
    input_.look_ahead(1);
    const char32_t c = input_.is_exhausted() ? 0 : peek();
    if (after_key_comment_) {
      // After "? # comment" the key's content must not be indented by tabs.
      if (c == '\t') return fail(ParseFailureKind::TabsDisallowed);
      if (!(is_break(c) || c == ' ' || c == '#')) after_key_comment_ = false;
    }
    if (c == ' ') {
      move_by_chars(input_.skip_spaces());  // indentation comes in runs
      continue;
    }
    if (c == '\t') {
      if (indents_.empty() || !line_break_seen_ ||
          static_cast<int64_t>(position_.column) >= indent_) {
        if (line_break_seen_) tab_indented_line_ = position_.line;
        skip_blank();
        continue;
      }
      // A tab inside the indentation of an open block collection: the rest
      // of the line may hold only blanks and a comment.
      KERVAL_TRY(skip_blanks_before_comment(true));
      if (input_.is_exhausted()) continue;
      input_.look_ahead(2);
      const char32_t d = peek();
      if (is_break(d)) {
        skip_line_break();
        after_line_break();
        continue;
      }
      if (d == 0) continue;
      return fail(ParseFailureKind::TabsInBlockIndentation);
    }
    if (is_break(c)) {
      input_.look_ahead(2);
      skip_line_break();
      after_line_break();
      continue;
    }
    if (c == '#') {
      KERVAL_TRY(read_comment());
      input_.look_ahead(1);
      if (is_break(peek())) {
        input_.look_ahead(2);
        skip_line_break();
        after_line_break();
      }
      // A comment passed without an event ends the pass only where its
      // Comment token would have: when tokens before it may leave. What the
      // token loop does between passes is done here first (the possible
      // keys checked on the comment's next line), so that a text fails
      // alike, at the same place, either way.
      if (!comment_events_) {
        KERVAL_TRY(stale_simple_keys());
        if (tokens_.empty() || tokens_free_to_leave() == 0) continue;
      }
      after_comment = true;
      return {};
    }
    if (c == kBom && bom_allowed_ && !in_flow() && position_.column == 0) {
      input_.advance();
      ++position_.char_index;
      position_.byte_offset = input_.consumed_bytes();
      continue;
    }
    break;
  }

  // A plain scalar cut short by a comment must not go on, more indented, on
  // the very next line (‹k: a b # c\n  d›).
  if (!plain_comment_mark_) return {};
  const std::optional<Position> mark = plain_comment_mark_;
  plain_comment_mark_.reset();
  if (mark && position_.line == mark->line + 1 && !in_flow() &&
      static_cast<int64_t>(position_.column) > indent_ && !input_.is_exhausted()) {
    input_.look_ahead(4);
    const bool value_indicator = peek() == ':' && is_blankz(peek_at(1));
    if (!at_document_marker() && !value_indicator) {
      return ParseFailure(ParseFailureKind::CommentInterceptsMultilineText, *mark);
    }
  }
  return {};
}

// In block context, a line break right at the cursor
// (a key whose value is on the lines below) with the next line beginning,
// after spaces, with printable ASCII other than '#': moves there in one
// step, as `skip_between_tokens` would, which then finds nothing to do.
// False, without any change, otherwise.
template <class Input>
bool Scanner<Input>::skip_line_end_now() {
  if (in_flow() || after_key_comment_ || plain_comment_mark_) return false;
  // Over a stream, only when the window shows the next line's first
  // character.
  const std::string_view rest = bytes_at_hand(input_);
  if (rest.empty() || rest[0] != '\n') return false;
  size_t q = 1;
  while (q < rest.size() && rest[q] == ' ') ++q;
  if (q == rest.size()) return false;
  const auto d = static_cast<unsigned char>(rest[q]);
  if (d <= ' ' || d >= 0x7F || d == '#') return false;
  skip_line_feed_and_indentation(q - 1);
  return true;
}

template <class Input>
Status Scanner<Input>::read_comment() {
  if (!comment_events_) return skip_comment();
  const Position start = position_;
  const CommentPlacement placement =
      line_break_seen_ ? CommentPlacement::Detached : CommentPlacement::Trailing;
  skip_blank();  // the '#'

  ScanText text;
  if constexpr (Input::kLendsText) {
    const uint64_t from = *position_.byte_offset;
    move_by_chars(input_.text_take_line_run());
    std::optional<std::string_view> slice = input_.slice_text(from, *position_.byte_offset);
    if (!slice) return ParseFailure(ParseFailureKind::OffsetWithoutSlice, start);
    text = ScanText::borrowed(*slice);
  } else if (keep_comment_texts_) {
    // Lent from the window when the window holds the line up to what ends
    // it; built as it is read when the line goes on into the next block.
    const std::string_view window = input_.window();
    TextInput line(window);
    const uint64_t chars = line.text_take_line_run();
    const size_t bytes = *line.consumed_bytes();
    input_.look_ahead(1);
    if (bytes < window.size()) {
      text = input_.lend(window.substr(0, bytes));
      input_.skip_bytes(bytes);
      move_by_chars(chars);
    } else {
      std::string& owned = scratch_comment_;
      owned.clear();
      move_by_chars(input_.take_line_run(owned));
      text = own_scratch(owned);
    }
  } else {
    move_by_chars(input_.skip_line_run());
  }

  input_.look_ahead(1);
  if (!input_.is_exhausted() && !is_printable(peek())) {
    return ParseFailure::unexpected_character(position_, peek());
  }
  Token& t = new_token(TokenKind::Comment, start, position_);
  t.text = std::move(text);
  t.placement = placement;
  return {};
}

// The comment at the cursor, for a reader without comment events: passed
// with the checks its read makes (its characters printable up to the line
// break), so a text fails alike whether its comments are reported or not.
template <class Input>
Status Scanner<Input>::skip_comment() {
  skip_blank();  // the '#'
  if constexpr (Input::kLendsText) {
    move_by_chars(input_.text_take_line_run());
  } else {
    move_by_chars(input_.skip_line_run());
  }
  input_.look_ahead(1);
  if (!input_.is_exhausted() && !is_printable(peek())) {
    return ParseFailure::unexpected_character(position_, peek());
  }
  return {};
}

template <class Input>
Status Scanner<Input>::skip_blanks_before_comment(bool tabs, BlankFlags* flags) {
  BlankFlags local;
  BlankFlags& f = flags ? *flags : local;
  if constexpr (Input::kLendsText) {
    // The blanks in one step; a comment after them is read as below.
    const std::string_view rest = input_.rest();
    size_t n = 0;
    for (; n < rest.size(); ++n) {
      if (rest[n] == ' ') {
        f.saw_space = true;
      } else if (rest[n] == '\t' && tabs) {
        f.saw_tab = true;
      } else {
        break;
      }
    }
    input_.skip_bytes(n);
    move_by_chars(n);
    if (n < rest.size() && rest[n] == '#') {
      if (n == 0) return fail(ParseFailureKind::CommentWithoutPrecedingWhitespace);
      KERVAL_TRY(read_comment());
    }
    return {};
  }
  uint64_t n = 0;
  for (;;) {
    input_.look_ahead(1);
    const char32_t c = peek();
    if (c == ' ') {
      f.saw_space = true;
    } else if (c == '\t' && tabs) {
      f.saw_tab = true;
    } else {
      break;
    }
    input_.advance();
    ++n;
  }
  move_by_chars(n);
  if (!input_.is_exhausted() && peek() == '#') {
    if (n == 0) return fail(ParseFailureKind::CommentWithoutPrecedingWhitespace);
    KERVAL_TRY(read_comment());
  }
  return {};
}

template <class Input>
Status Scanner<Input>::take_document_indicator(TokenKind kind) {
  if (!bracket_stack_.empty()) {
    const OpenBracket open = bracket_stack_.back();
    bracket_stack_.pop_back();
    return ParseFailure::unclosed_bracket(open.position, open.bracket);
  }
  close_block_indents(-1);
  KERVAL_TRY(remove_simple_key());
  simple_key_allowed_ = false;
  const Position start = position_;
  for (int i = 0; i < 3; ++i) input_.advance();
  move_by_chars(3);
  line_break_seen_ = false;
  bom_allowed_ = kind == TokenKind::DocumentEnd;
  new_token(kind, start, position_);
  return {};
}

template <class Input>
Status Scanner<Input>::take_stream_end() {
  // An input without a final line break still ends at the start of a line.
  if (position_.column != 0) {
    ++position_.line;
    position_.column = 0;
  }
  if (!bracket_stack_.empty()) {
    const OpenBracket open = bracket_stack_.back();
    bracket_stack_.pop_back();
    return ParseFailure::unclosed_bracket(open.position, open.bracket);
  }
  for (SimpleKey& key : simple_keys_) {
    if (key.possible && key.required) {
      return ParseFailure(ParseFailureKind::SimpleKeyExpectedColon, key.position);
    }
    key.possible = false;
  }
  close_block_indents(-1);
  KERVAL_TRY(remove_simple_key());
  simple_key_allowed_ = false;
  queue_mark(TokenKind::StreamEnd, position_);
  stream_end_queued_ = true;
  return {};
}

#define KERVAL_INSTANTIATE(Input)                                                  \
  template Status Scanner<Input>::skip_between_tokens(bool&);                       \
  template bool Scanner<Input>::skip_line_end_now();                               \
  template Status Scanner<Input>::read_comment();                                  \
  template Status Scanner<Input>::skip_comment();                                  \
  template Status Scanner<Input>::skip_blanks_before_comment(bool, BlankFlags*);   \
  template Status Scanner<Input>::take_document_indicator(TokenKind);              \
  template Status Scanner<Input>::take_stream_end();
KERVAL_INSTANTIATE(TextInput)
KERVAL_INSTANTIATE(StreamInput)

}  // namespace kerval
