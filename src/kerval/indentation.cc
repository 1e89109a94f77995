// Block structure and simple keys: the indentation stack, the candidates
// for implicit keys, and the three block indicators ':', '-' and '?'.
#include <algorithm>
#include <vector>

#include "kerval/scanner.h"

namespace kerval {

// Does nothing in flow context. Otherwise a one-column raise on top (an entry with block_opened
// false) is dropped first, so a real collection can open at that column. A new level is pushed
// only when `column` lies right of `indent_`; the collection-start token goes into the queue, and
// a line marked as tab-indented fails instead.
template <class Input>
Status Scanner<Input>::open_block_indent(int64_t column, std::optional<uint64_t> number,
                                         TokenKind kind, const Position& p) {
  if (in_flow()) return {};
  // A one-column raise left by an indicator gives way to a real collection.
  if (indent_ <= column && !indents_.empty() && !indents_.back().block_opened) {
    indent_ = indents_.back().indent;
    indents_.pop_back();
  }
  if (indent_ >= column) return {};
  if (p.line == tab_indented_line_) {
    return ParseFailure(ParseFailureKind::TabsInBlockIndentation, p);
  }
  indents_.push_back(IndentEntry{indent_, true});
  indent_ = column;
  // Token numbers count from the start of the scan, so the queue index is the number less the
  // tokens already taken: a key numbered 10 with 7 taken lands at index 3, ahead of the key's own
  // tokens.
  const size_t index = number ? static_cast<size_t>(*number - tokens_taken_) : tokens_.size();
  new_token_at(index, kind, p, p);
  return {};
}

// Unwinds every level right of `column`. Only levels that opened a block queue a BlockEnd;
// one-column raises go silently. With levels 0 (block) then 3 (raise) and column -1, one BlockEnd
// is queued.
template <class Input>
void Scanner<Input>::close_deeper_block_indents(int64_t column) {
  while (indent_ > column) {
    // Not checked for empty: every raise of `indent_` must push its entry, or this reads past the
    // stack.
    IndentEntry e = indents_.back();
    indents_.pop_back();
    indent_ = e.indent;
    if (e.block_opened) queue_mark(TokenKind::BlockEnd, position_);
  }
}

template <class Input>
Status Scanner<Input>::required_key_failure(const SimpleKey& key) const {
  return ParseFailure(ParseFailureKind::SimpleKeyExpectedColon, key.position);
}

// A possible key goes stale more than 1024 characters behind the cursor, or, in block context,
// once the cursor is on a later line. A stale required key fails the scan; any other stale key is
// just marked impossible. Key at char 10, cursor at 1040: distance 1030, stale.
template <class Input>
Status Scanner<Input>::drop_stale_simple_keys() {
  for (SimpleKey& key : simple_keys_) {
    if (!key.possible) continue;
    const uint64_t distance = position_.char_index > key.position.char_index
                                  ? position_.char_index - key.position.char_index
                                  : 0;
    const bool stale = distance > 1024 || (!in_flow() && key.position.line < position_.line);
    if (!stale) continue;
    if (key.required) return ParseFailure(ParseFailureKind::SimpleKeyExpectedColon, key.position);
    key.possible = false;
  }
  return {};
}

template <class Input>
Status Scanner<Input>::take_value_indicator() {
  const Position p = position_;
  // A copy, so clearing `possible` on the stack below does not change the branch taken here.
  const SimpleKey key = simple_keys_.back();

  // A ':' directly inside a flow sequence entry opens a single-pair mapping.
  bool pair = false;
  // Only when no '?' or earlier pair has marked the entry; the pair state records this flow level
  // so `close_implicit_flow_mapping` closes it at the matching ',' or ']'.
  if (!bracket_stack_.empty() && bracket_stack_.back().bracket == '[' &&
      (mapping_started_stack_.empty() || mapping_started_stack_.back() == 0) &&
      !implicit_pair_stack_.empty()) {
    implicit_pair_stack_.back() = ImplicitPairState{ImplicitPairState::Inside, flow_level_};
    pair = true;
  }

  skip_non_blank();
  input_.look_ahead(1);

  // "key:\tvalue": a tab alone does not separate ':' from a plain word.
  // Comments read on the way belong after the Value token.
  std::vector<Token> set_aside;
  // Tokens made by the blank skip (comments) are taken off the queue, put back in their order, and
  // requeued after the Value token.
  if (peek() == '\t') {
    const size_t before = tokens_.size();
    BlankFlags flags;
    KERVAL_TRY(skip_blanks_before_comment(true, &flags));
    while (tokens_.size() > before) set_aside.push_back(tokens_.pop_back());
    std::reverse(set_aside.begin(), set_aside.end());
    input_.look_ahead(1);
    const char32_t c = peek();
    if (!flags.saw_space && !input_.is_exhausted() &&
        (c == '-' || c == '_' || is_digit(c) || is_ascii_alpha(c))) {
      return fail(ParseFailureKind::ColonMissingWhitespace);
    }
  }

  // The key's token number must still lie within the queue, or the key can no longer be placed.
  if (key.possible) {
    if (key.token_number < tokens_taken_ || key.token_number - tokens_taken_ > tokens_.size()) {
      return ParseFailure(ParseFailureKind::SimpleKeyNoLongerValid, p);
    }
    const size_t i = static_cast<size_t>(key.token_number - tokens_taken_);
    new_token_at(i, TokenKind::Key, key.position, key.position);
    if (pair) {
      if (key.position.line < p.line) return ParseFailure(ParseFailureKind::IllegalColonPlacement, p);
      // Inserted at the same index as Key, so the queue reads FlowMappingStart, Key, then the
      // key's scalar.
      new_token_at(i, TokenKind::FlowMappingStart, key.position, key.position);
    }
    // In flow context this returns at once; in block context the mapping start goes in ahead of
    // Key.
    KERVAL_TRY(open_block_indent(static_cast<int64_t>(key.position.column), key.token_number,
                                 TokenKind::BlockMappingStart, key.position));
    if (!in_flow()) indent_one_column();
    simple_keys_.back().possible = false;
    simple_key_allowed_ = false;
  } else {
    // With no key waiting, the pair's key is empty, so its start is queued at the ':' itself.
    if (pair) queue_mark(TokenKind::FlowMappingStart, p);
    if (in_flow()) {
      simple_key_allowed_ = false;
    } else {
      if (!simple_key_allowed_) return ParseFailure(ParseFailureKind::MappingValueNotAllowed, p);
      KERVAL_TRY(open_block_indent(static_cast<int64_t>(p.column), std::nullopt,
                                   TokenKind::BlockMappingStart, p));
      indent_one_column();
      simple_key_allowed_ = true;
    }
  }

  queue_mark(TokenKind::Value, p);
  for (Token& t : set_aside) queue_token(std::move(t));
  return {};
}

template <class Input>
Status Scanner<Input>::take_flow_value_indicator() {
  // The check is skipped for a ':' right after a closing bracket nested in a flow collection.
  if (position_.char_index != adjacent_value_at_) {
    const char32_t n = peek_at(1);
    if (n == '[' || n == '{') return fail(ParseFailureKind::ColonBeforeFlowCollection);
  }
  return take_value_indicator();
}

// Fails in flow context or where no key may start. Blanks and comments after '-' are read before
// the BlockEntry token is inserted at `q`, ahead of any comment tokens. A '-' after a tab fails; a
// flow indicator or line break next raises the indent one column.
template <class Input>
Status Scanner<Input>::take_block_entry() {
  if (in_flow()) return fail(ParseFailureKind::BlockEntryInFlow);
  if (!simple_key_allowed_) return fail(ParseFailureKind::BlockEntryNotAllowed);
  const Position p = position_;
  skip_non_blank();
  KERVAL_TRY(open_block_indent(static_cast<int64_t>(p.column), std::nullopt,
                               TokenKind::BlockSequenceStart, p));
  const size_t q = tokens_.size();

  BlankFlags flags;
  KERVAL_TRY(skip_blanks_before_comment(true, &flags));
  input_.look_ahead(2);
  if (flags.saw_tab && peek() == '-' && is_blankz(peek_at(1))) {
    return fail(ParseFailureKind::BlockEntryMissingWhitespace);
  }
  const char32_t c = peek();
  if (is_flow_indicator(c) || is_break(c)) indent_one_column();
  KERVAL_TRY(remove_simple_key());
  simple_key_allowed_ = true;
  new_token_at(q, TokenKind::BlockEntry, position_, position_);
  // The entry's scalar, and the next entries of the sequence, in this pass
  // when they are the common one-line cases.
  if (!flags.saw_tab && read_entry_scalar_now()) take_next_lines_now();
  return {};
}

template <class Input>
Status Scanner<Input>::take_key_indicator() {
  if (in_flow()) {
    // Marks the mapping as started, so a later ':' in this sequence entry opens no implicit pair.
    if (!mapping_started_stack_.empty()) mapping_started_stack_.back() = 1;
  } else {
    if (!simple_key_allowed_) return fail(ParseFailureKind::MappingKeyNotAllowed);
    KERVAL_TRY(open_block_indent(static_cast<int64_t>(position_.column), std::nullopt,
                                 TokenKind::BlockMappingStart, position_));
  }
  KERVAL_TRY(remove_simple_key());
  simple_key_allowed_ = !in_flow();

  const Position start = position_;
  skip_non_blank();
  const Position end = position_;
  const size_t q = tokens_.size();
  after_key_comment_ = false;
  bool at_indicator = true;
  bool comment_seen = false;
  // Passes line breaks and spaces after '?'. A '#' counts as a comment only after at least one of
  // them. Reaching the end of input right after '?' leaves `at_indicator` set and fails.
  for (;;) {
    input_.look_ahead(2);
    const char32_t c = peek();
    if (input_.is_exhausted()) break;
    if (is_break(c)) {
      skip_line_break();
      at_indicator = false;
      if (!in_flow()) simple_key_allowed_ = true;
    } else if (c == ' ') {
      skip_blank();
      at_indicator = false;
    } else if (c == '#' && !at_indicator) {
      KERVAL_TRY(read_comment());
      comment_seen = true;
      break;
    } else {
      break;
    }
  }
  if (at_indicator) return fail(ParseFailureKind::ExpectedWhitespace);
  if (!input_.is_exhausted() && peek() == '\t') return fail(ParseFailureKind::TabsDisallowed);
  // Set only on success; `read_flow_value_now` checks this flag and declines the one-pass read
  // when a comment followed the '?'.
  after_key_comment_ = comment_seen;
  new_token_at(q, TokenKind::Key, start, end);
  return {};
}

#define KERVAL_INSTANTIATE(Input)                                                          \
  template Status Scanner<Input>::open_block_indent(int64_t, std::optional<uint64_t>,      \
                                                    TokenKind, const Position&);           \
  template void Scanner<Input>::close_deeper_block_indents(int64_t);                              \
  template Status Scanner<Input>::required_key_failure(const SimpleKey&) const;             \
  template Status Scanner<Input>::drop_stale_simple_keys();                                     \
  template Status Scanner<Input>::take_value_indicator();                                  \
  template Status Scanner<Input>::take_flow_value_indicator();                             \
  template Status Scanner<Input>::take_block_entry();                                      \
  template Status Scanner<Input>::take_key_indicator();
KERVAL_INSTANTIATE(TextInput)
KERVAL_INSTANTIATE(StreamInput)

}  // namespace kerval
