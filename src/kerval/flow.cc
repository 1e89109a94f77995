// Flow indicators: '[' '{' open a flow collection, ']' '}' close one, ','
// separates entries. Also the single-pair mappings of flow sequences
// (‹[a: b, c]›), which the scanner brackets with mapping tokens of its own.
#include "kerval/scanner.h"

namespace kerval {

namespace {
// More nested flow collections than this fail instead of growing stacks
// without bound.
constexpr uint8_t kMaxFlowLevel = 255;
}  // namespace

template <class Input>
Status Scanner<Input>::open_flow_collection(TokenKind kind) {
  save_simple_key();
  const Position start = position_;
  const char32_t bracket = peek();
  bracket_stack_.push_back(OpenBracket{start, bracket});
  indent_one_column();
  simple_keys_.push_back(SimpleKey{});
  if (flow_level_ == kMaxFlowLevel) return ParseFailure(ParseFailureKind::RecursionLimitExceeded, start);
  ++flow_level_;
  simple_key_allowed_ = true;
  skip_non_blank();
  const Position end = position_;
  if (bracket == '{') {
    mapping_started_stack_.push_back(1);
  } else {
    mapping_started_stack_.push_back(0);
    implicit_pair_stack_.push_back(ImplicitPairState{});
  }
  const size_t q = tokens_.size();
  KERVAL_TRY(skip_blanks_before_comment(true));
  new_token_at(q, kind, start, end);
  read_first_flow_entry_now();
  return {};
}

// Right after an opening bracket, the first entry's plain or quoted scalar
// and the indicators after it on the line, in the same pass, as after a
// ',' (see `take_flow_indicator_now`): the token loop would read them next,
// and nothing on the way can fail when no possible key is required (none
// can go stale on the bracket's line) and the scalar stands where the token
// loop's indentation check passes. Reading a plain scalar first drops the
// one-column raise the bracket made, which is done here too: with a letter
// or digit next, the token loop reads a plain scalar (with a quote, a
// quoted one, which keeps the raise).
template <class Input>
void Scanner<Input>::read_first_flow_entry_now() {
  const std::string_view rest = bytes_at_hand(input_);
  size_t spaces = 0;
  while (spaces < rest.size() && rest[spaces] == ' ') ++spaces;
  if (spaces + 1 >= rest.size()) return;
  const char c = rest[spaces];
  const bool quoted = c == '"' || c == '\'';
  if (!(quoted || is_ascii_alpha(c) || is_digit(c))) return;
  if (static_cast<int64_t>(position_.column + spaces) < indent_) return;
  for (const SimpleKey& key : simple_keys_) {
    if (key.possible && key.required) return;
  }
  if (!quoted) unroll_non_block_indents();
  size_t scalar_index = 0;
  if (read_flow_scalar_now(scalar_index)) take_flow_indicator_now(scalar_index);
}

// Right after the ':' of a block `key: value` line, a flow collection that
// opens the value on that line, its first entry a plain or quoted scalar (a
// letter, digit or quote after the bracket and any spaces): opened in the
// same pass, its entries too. What the token loop does first there cannot fail: only
// spaces to pass, no possible key to drop, no collection to close (the
// bracket stands right of the key), flow level 0, and no comment after the
// bracket for its blank skip to read.
template <class Input>
void Scanner<Input>::read_flow_value_now() {
  if (in_flow() || after_key_comment_ || plain_comment_mark_) return;
  const std::string_view rest = bytes_at_hand(input_);
  size_t spaces = 0;
  while (spaces < rest.size() && rest[spaces] == ' ') ++spaces;
  if (spaces == 0 || spaces >= rest.size()) return;
  const char bracket = rest[spaces];
  if (bracket != '[' && bracket != '{') return;
  size_t first = spaces + 1;
  while (first < rest.size() && rest[first] == ' ') ++first;
  if (first + 1 >= rest.size()) return;
  const char c = rest[first];
  if (!(c == '"' || c == '\'' || is_ascii_alpha(c) || is_digit(c))) return;
  if (static_cast<int64_t>(position_.column + spaces) <= indent_) return;
  for (const SimpleKey& key : simple_keys_) {
    if (key.possible) return;
  }
  input_.skip_bytes(spaces);
  move_by_chars(spaces);
  keys_checked_at_ = position_.char_index;
  bom_allowed_ = false;
  (void)open_flow_collection(bracket == '[' ? TokenKind::FlowSequenceStart
                                            : TokenKind::FlowMappingStart);
}

template <class Input>
Status Scanner<Input>::close_flow_collection(TokenKind kind, char32_t open_bracket,
                                             char32_t close_bracket, size_t blanks_after) {
  if (!in_flow() || bracket_stack_.empty()) return fail(ParseFailureKind::MisplacedBracket);
  const OpenBracket open = bracket_stack_.back();
  bracket_stack_.pop_back();
  if (open.bracket != open_bracket) {
    return ParseFailure::mismatched_bracket(open.position, open.bracket, close_bracket);
  }
  KERVAL_TRY(remove_simple_key());
  if (close_bracket == ']') {
    close_implicit_flow_mapping(position_, flow_level_);
    if (!implicit_pair_stack_.empty()) implicit_pair_stack_.pop_back();
  }
  if (!mapping_started_stack_.empty()) mapping_started_stack_.pop_back();
  if (in_flow()) {
    --flow_level_;
    simple_keys_.pop_back();
  }
  simple_key_allowed_ = false;
  const Position start = position_;
  skip_non_blank();
  const Position end = position_;
  const size_t q = tokens_.size();
  KERVAL_TRY(skip_blanks_after_flow_indicator(blanks_after));
  // A ':' right after a flow collection inside another one is its value
  // indicator, even with no blank after it (‹{[a]:b}›).
  if (in_flow()) adjacent_value_at_ = position_.char_index;
  new_token_at(q, kind, start, end);
  return {};
}

template <class Input>
Status Scanner<Input>::take_flow_entry(size_t blanks_after) {
  KERVAL_TRY(remove_simple_key());
  simple_key_allowed_ = true;
  close_implicit_flow_mapping(position_, flow_level_);
  if (!bracket_stack_.empty() && bracket_stack_.back().bracket == '[' &&
      !mapping_started_stack_.empty()) {
    mapping_started_stack_.back() = 0;
  }
  const Position start = position_;
  skip_non_blank();
  const Position end = position_;
  const size_t q = tokens_.size();
  KERVAL_TRY(skip_blanks_after_flow_indicator(blanks_after));
  new_token_at(q, TokenKind::FlowEntry, start, end);
  return {};
}

template <class Input>
void Scanner<Input>::close_implicit_flow_mapping(const Position& p, uint8_t level) {
  if (implicit_pair_stack_.empty()) return;
  ImplicitPairState& state = implicit_pair_stack_.back();
  if (state.pair_state != ImplicitPairState::Inside || state.level != level) return;
  state.pair_state = ImplicitPairState::Possible;
  if (!mapping_started_stack_.empty()) mapping_started_stack_.back() = 0;
  queue_mark(TokenKind::FlowMappingEnd, p);
}

#define KERVAL_INSTANTIATE(Input)                                                           \
  template Status Scanner<Input>::open_flow_collection(TokenKind);                          \
  template Status Scanner<Input>::close_flow_collection(TokenKind, char32_t, char32_t, size_t); \
  template Status Scanner<Input>::take_flow_entry(size_t);                                  \
  template void Scanner<Input>::close_implicit_flow_mapping(const Position&, uint8_t);      \
  template void Scanner<Input>::read_first_flow_entry_now();                                \
  template void Scanner<Input>::read_flow_value_now();
KERVAL_INSTANTIATE(TextInput)
KERVAL_INSTANTIATE(StreamInput)

}  // namespace kerval
