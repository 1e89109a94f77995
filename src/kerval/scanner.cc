// The token loop: decides when the front token may leave the queue, and
// otherwise skips to the next token and dispatches on its first character.
#include "kerval/scanner.h"

#include <cstdlib>

namespace kerval {

template <class Input>
Scanner<Input>::Scanner(Input input, bool comment_events)
    : input_(std::move(input)), comment_events_(comment_events) {
  position_.byte_offset = input_.consumed_bytes();
  // The folding scratch texts grow when first needed, so a short text does
  // not pay for them on every call.
}

template <class Input>
Token Scanner<Input>::dequeue_token() {
  if (tokens_.front().carries_scalar) split_carried_key();
  Token t = tokens_.pop_front();
  ++tokens_taken_;
  if (ready_tokens_ != 0) --ready_tokens_;
  return t;
}

// A Key carrying its scalar leaves as the three tokens it stands for: the
// slot becomes the Key, and the scalar and Value go in behind it. The
// tokens queued behind move two numbers on, and so do the possible keys
// that begin with them.
template <class Input>
void Scanner<Input>::split_carried_key() {
  Token& carried = tokens_.front();
  const Position colon = carried.colon_position();
  Token scalar(TokenKind::Scalar, carried.span.start, carried.span.end);
  scalar.text = std::move(carried.text);
  scalar.style = carried.style;
  carried.reset(TokenKind::Key, scalar.span.start, scalar.span.start);
  tokens_.insert(1, std::move(scalar));
  tokens_.insert(2, Token(TokenKind::Value, colon, colon));
  for (SimpleKey& key : simple_keys_) {
    if (key.token_number > tokens_taken_) key.token_number += 2;
  }
  if (ready_tokens_ != 0) ready_tokens_ += 2;
}

template <class Input>
void Scanner<Input>::insert_token_at(size_t index, Token t) {
  // Indices come from queue lengths saved earlier, or from token numbers of
  // tokens still queued; both are at most the current length.
  tokens_.insert(index, std::move(t));
}

template <class Input>
Expected<Token> Scanner<Input>::next_token() {
  if (ready_tokens_ == 0) {
    if (stream_end_taken()) return Token(TokenKind::StreamEnd, Span::at(position_));
    Status s = fetch_more_tokens();
    if (!s.ok() && tokens_.empty()) return s;
  }
  return dequeue_token();
}

template <class Input>
Status Scanner<Input>::fetch_more_tokens() {
  if (failure_) [[unlikely]] return repeat_failure();
  for (;;) {
    Status s;
    if (!tokens_.empty()) {
      s = stale_simple_keys();
      if (s.ok()) {
        ready_tokens_ = tokens_free_to_leave();
        if (ready_tokens_ != 0) return {};
      }
    } else if (stream_end_queued_) {
      s = ParseFailure::custom(position_,
                               "internal error: entered unreachable code: scanner ended "
                               "before the parser consumed its stream-end token");
    }
    if (s.ok()) s = production_pass();
    if (!s.ok()) [[unlikely]] return keep_failure(std::move(s));
  }
}

template <class Input>
Status Scanner<Input>::repeat_failure() const {
  return *failure_;
}

template <class Input>
Status Scanner<Input>::keep_failure(Status failed) {
  failure_ = failed.failure();
  return failed;
}

namespace {

// The whole-text input reads characters without bounds or form checks, so a
// text that is not well-formed UTF-8 is refused before its first token, at
// the place of its first bad byte.
Status check_text_encoding(std::string_view text) {
  const size_t valid = utf8_valid_prefix(text);
  if (valid == text.size()) return {};
  Position at;
  at.byte_offset = valid;
  for (size_t i = 0; i < valid; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) == 0x80) continue;  // inside a character
    ++at.char_index;
    ++at.column;
    if (b == '\n' || (b == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++at.line;
      at.column = 0;
    }
  }
  ParseFailure failure(ParseFailureKind::InputDecodingError, at);
  failure.text = "invalid UTF-8 at byte " + std::to_string(valid);
  return failure;
}

}  // namespace

template <class Input>
void Scanner<Input>::fetch_stream_start() {
  indent_ = -1;
  stream_started_ = true;
  simple_key_allowed_ = true;
  queue_mark(TokenKind::StreamStart, position_);
  simple_keys_.push_back(SimpleKey{});
}

// Inlined into fetch_more_tokens, its only caller.
template <class Input>
[[gnu::always_inline]] inline Status Scanner<Input>::production_pass() {
  input_.look_ahead(1);
  if (!stream_started_) {
    if constexpr (Input::kLendsText) KERVAL_TRY(check_text_encoding(input_.whole()));
    fetch_stream_start();
    return {};
  }
  if (!at_token_start()) {
    bool comment_read = false;
    KERVAL_TRY(skip_between_tokens(comment_read));
    if (comment_read) return {};
  }

  KERVAL_TRY(stale_simple_keys());
  close_block_indents(static_cast<int64_t>(position_.column));
  input_.look_ahead(4);
  if (input_.is_exhausted()) return take_stream_end();

  const char32_t c = peek();
  const char32_t n = peek_at(1);
  if (!is_printable(c)) return ParseFailure::unexpected_character(position_, c);

  if (position_.column == 0) {
    if (c == '%') return read_directive();
    if (at_document_marker()) {
      const bool end = c == '.';
      KERVAL_TRY(take_document_indicator(end ? TokenKind::DocumentEnd : TokenKind::DocumentStart));
      if (end) {
        // Only blanks and a comment may share a line with "...".
        KERVAL_TRY(skip_blanks_before_comment(true));
        input_.look_ahead(1);
        if (!input_.is_exhausted() && !is_breakz(peek())) {
          return fail(ParseFailureKind::ContentAfterDocumentEnd);
        }
      }
      return {};
    }
  }

  bom_allowed_ = false;
  if (static_cast<int64_t>(position_.column) < indent_ &&
      !(in_flow() && (c == ',' || c == ']' || c == '}'))) {
    return fail(ParseFailureKind::InvalidIndentation);
  }
  return dispatch(c, n);
}

// Inlined into production_pass, its only caller.
template <class Input>
[[gnu::always_inline]] inline Status Scanner<Input>::dispatch(char32_t c, char32_t n) {
  switch (c) {
    case '!': return read_tag();
    case '"': return read_quoted_scalar(false);
    case '\'': return read_quoted_scalar(true);
    case '&': return read_anchor_or_alias(false);
    case '*': return read_anchor_or_alias(true);
    case ',': return take_flow_entry();
    case '[': return open_flow_collection(TokenKind::FlowSequenceStart);
    case '{': return open_flow_collection(TokenKind::FlowMappingStart);
    case ']': return close_flow_collection(TokenKind::FlowSequenceEnd, '[', ']');
    case '}': return close_flow_collection(TokenKind::FlowMappingEnd, '{', '}');
    case '-':
      if (is_blankz(n)) return take_block_entry();
      break;
    case '?':
      if (is_blankz(n)) return take_key_indicator();
      break;
    case ':':
      if (is_blankz(n)) return take_value_indicator();
      if (in_flow() && (is_flow_indicator(n) || position_.char_index == adjacent_value_at_)) {
        return take_flow_value_indicator();
      }
      break;
    case '|':
    case '>':
      if (!in_flow()) return read_block_scalar(c == '|');
      break;
    case '%':
    case '@':
    case '`':
      return ParseFailure::unexpected_character(position_, c);
    case kBom:
      return fail(ParseFailureKind::BomInsideDocument);
    default:
      break;
  }
  // One place for every plain scalar: its read is inline, and one copy of
  // it keeps the token loop small.
  return read_plain_scalar();
}

template <class Input>
void Scanner<Input>::skip_line_break() {
  char32_t c = peek();
  if (c == '\r' && peek_at(1) == '\n') {
    skip_blank();
    c = '\n';
  }
  if (is_break(c)) move_to_next_line();
}

template <class Input>
void Scanner<Input>::read_line_break() {
  if (peek() == '\r' && peek_at(1) == '\n') skip_blank();
  move_to_next_line();
}

template <class Input>
void Scanner<Input>::move_to_next_line() {
  input_.advance();
  ++position_.char_index;
  ++position_.line;
  position_.column = 0;
  position_.byte_offset = input_.consumed_bytes();
  line_break_seen_ = true;
}

#define KERVAL_INSTANTIATE(Input)                                      \
  template Scanner<Input>::Scanner(Input, bool);                      \
  template Token Scanner<Input>::dequeue_token();                     \
  template void Scanner<Input>::insert_token_at(size_t, Token);       \
  template Expected<Token> Scanner<Input>::next_token();              \
  template Status Scanner<Input>::fetch_more_tokens();                \
  template Status Scanner<Input>::repeat_failure() const;             \
  template Status Scanner<Input>::keep_failure(Status);               \
  template void Scanner<Input>::fetch_stream_start();                 \
  template void Scanner<Input>::skip_line_break();                    \
  template void Scanner<Input>::read_line_break();                    \
  template void Scanner<Input>::move_to_next_line();
KERVAL_INSTANTIATE(TextInput)
KERVAL_INSTANTIATE(StreamInput)

}  // namespace kerval
