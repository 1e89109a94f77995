// The parser's pull protocol, its token protocol with the scanner and the
// dispatch of states to steps.
#include "kerval/parser.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace kerval {

void parser_internal_error(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

std::string_view parser_state_name(ParserState state) {
  static constexpr std::array<std::string_view, kParserStateCount> kNames = {
      "StreamBegin",       "BareDocBegin",     "MarkedDocBegin",    "DocBody",
      "DocFinish",         "BlockNode",        "BlockNodeOrBareSeq", "FlowNode",
      "BlockSeqFirstItem", "BlockSeqItem",     "BareSeqItem",       "BareSeqItemNode",
      "BlockMapFirstKey",  "BlockMapKey",      "BlockMapKeyNode",   "BlockMapValue",
      "BlockMapValueNode", "FlowSeqFirstItem", "FlowSeqItem",       "FlowPairKey",
      "FlowPairValue",     "FlowPairValueNode", "FlowPairEnd",      "FlowMapFirstKey",
      "FlowMapKey",        "FlowMapKeyNode",   "FlowMapValue",      "FlowMapValueNode",
      "FlowMapEmptyValue", "BlockSeqItemNode", "End",
  };
  return kNames[static_cast<size_t>(state)];
}

std::string_view event_kind_name(EventKind kind) {
  static constexpr std::array<std::string_view, 11> kNames = {
      "StreamStart", "StreamEnd", "DocumentStart", "DocumentEnd",
      "Alias",       "Comment",   "Scalar",        "SequenceStart",
      "SequenceEnd", "MappingStart", "MappingEnd",
  };
  return kNames[static_cast<size_t>(kind)];
}

template <class Input>
Parser<Input>::Parser(Input input, bool comment_events)
    : scanner_(std::move(input), comment_events) {}

// The long way of a pull, which also does what the short way leaves out:
// a key column waiting for the key's node, and the end of the event handed
// out (see `last_event_end_`).
template <class Input>
Expected<Event> Parser<Input>::next_event() {
  Result result = next_event_unfinished();
  if (result.ok()) {
    Event& event = result.value();
    // The column of a block-mapping key reaches the key's node event even
    // when comment events came between the Key token and the node.
    if (pending_key_column_ && event.is_node()) {
      event.span.key_column = pending_key_column_;
      pending_key_column_.reset();
    }
    last_event_end_ = event.span.end;
  }
  return result;
}

template <class Input>
[[gnu::always_inline]] inline Expected<Event> Parser<Input>::next_event_unfinished() {
  if (!pending_events_.empty() && pending_head_ < pending_events_.size()) {
    return take_pending_event();
  }
  if (state_ != ParserState::End && scanner_.comment_events()) {
    KERVAL_TRY(peek_token());
    if (front_is_comment()) return comment_event();
  }
  return advance_parser_state();
}

// Out of line: moving a queued event out takes a large frame, which the
// pulls that only scan first should not set up.
template <class Input>
Expected<Event> Parser<Input>::take_pending_event() {
  Result event(std::move(pending_events_[pending_head_]));
  if (++pending_head_ == pending_events_.size()) {
    pending_events_.clear();
    pending_head_ = 0;
  }
  return event;
}

// Whether the next event is the state's step alone, with nothing to do
// after it: nothing is queued, no key column waits for its node, and
// (with comment events on) the front token is ready and is no comment.
// Then the pull hands the step's result on as it comes, in a frame of
// next to nothing: it runs once per event, and its frame and the work
// after the step were a good part of its cost. A front token that needs
// a scan, or a look at the possible keys first, goes the long way too.
template <class Input>
[[gnu::always_inline]] inline bool Parser<Input>::step_alone_makes_event() {
  if (!pending_events_.empty() || pending_key_column_) return false;
  if (!scanner_.comment_events()) return true;
  if (!have_token_) {
    if (!scanner_.tokens_ready()) return false;
    have_token_ = true;
  }
  return !front_is_comment();
}

template <class Input>
Expected<Event> Parser<Input>::pull_event() {
  if (step_alone_makes_event()) return advance_parser_state();
  return next_event();
}

template <class Input>
Status Parser<Input>::peek_token_slow() {
  if (!scanner_.tokens_ready()) {
    if (scanner_.stream_end_taken()) {
      parser_internal_error(
          "internal error: entered unreachable code: scanner ended before the parser consumed "
          "its stream-end token");
    }
    // Comments scanned before a failure still come out first: the failure
    // stays in the scanner and is met again once they are gone.
    auto front_is_comment = [this] {
      return scanner_.queue_length() > 0 && scanner_.token_at(0).kind == TokenKind::Comment;
    };
    if (!(scanner_.failed() && front_is_comment())) {
      Status fetched = scanner_.fetch_more_tokens();
      if (!fetched.ok() && !front_is_comment()) return fetched;
    }
  }
  if (scanner_.queue_length() == 0) {
    parser_internal_error(
        "internal error: entered unreachable code: fetch_more_tokens succeeded without producing "
        "a token");
  }
  have_token_ = true;
  return {};
}

template <class Input>
Token Parser<Input>::fetch_token() {
  if (!have_token_) parser_internal_error("fetch_token needs to be preceded by peek_token");
  have_token_ = false;
  return scanner_.dequeue_token();
}

template <class Input>
Event Parser<Input>::queue_pending_events(std::vector<Event>& events) {
  if (events.empty()) parser_internal_error("event queue must contain at least one event");
  for (size_t i = 1; i < events.size(); ++i) pending_events_.push_back(std::move(events[i]));
  return std::move(events[0]);
}

template <class Input>
void Parser<Input>::pop_state(const Position& event_end) {
  if (state_stack_.empty()) {
    parser_internal_error("internal error: entered unreachable code: parser state stack is empty");
  }
  state_ = state_stack_.back();
  state_stack_.pop_back();
  if (state_ == ParserState::DocFinish) last_event_end_ = event_end;
}

template <class Input>
Span Parser<Input>::take_pending_empty_span(const char* state_text) {
  if (!pending_empty_scalar_span_) {
    parser_internal_error(state_text);
  }
  Span span = *pending_empty_scalar_span_;
  pending_empty_scalar_span_.reset();
  return span;
}

template <class Input>
Event Parser<Input>::empty_scalar(const Span& span) {
  Event event(EventKind::Scalar, Span::between(span.start, span.end));
  event.text = ScanText::borrowed(kEmptyScalarText);
  event.empty_node = true;
  return event;
}

// The steps of the states met on nearly every event; the others, and the
// states that first take a parked span, go through `advance_rare_state`,
// out of line, so that the hot dispatch stays small.
template <class Input>
[[gnu::always_inline]] inline Expected<Event> Parser<Input>::advance_parser_state() {
  switch (state_) {
    case ParserState::BlockSeqFirstItem:
    case ParserState::BlockSeqItem:
      return block_sequence_item_step();
    case ParserState::BlockMapFirstKey:
    case ParserState::BlockMapKey:
      return block_mapping_key_step();
    case ParserState::BlockMapValue:
      return block_mapping_value_step();
    case ParserState::FlowSeqFirstItem:
      return flow_sequence_item_step(true);
    case ParserState::FlowSeqItem:
      return flow_sequence_item_step(false);
    case ParserState::FlowMapFirstKey:
      return flow_mapping_key_step(true);
    case ParserState::FlowMapKey:
      return flow_mapping_key_step(false);
    case ParserState::FlowMapValue:
      return flow_mapping_value_step();
    default:
      return advance_rare_state();
  }
}

template <class Input>
Expected<Event> Parser<Input>::advance_rare_state() {
  switch (state_) {
    case ParserState::StreamBegin:
      return stream_begin_step();
    case ParserState::BareDocBegin:
      return begin_document(true);
    case ParserState::MarkedDocBegin:
      return begin_document(false);
    case ParserState::DocBody:
      return document_body_step();
    case ParserState::DocFinish:
      return document_finish_step();
    case ParserState::BlockNode:
      return read_node_event(true, false);
    case ParserState::BlockNodeOrBareSeq:
      return read_node_event(true, true);
    case ParserState::FlowNode:
      return read_node_event(false, false);
    case ParserState::BlockSeqFirstItem:
    case ParserState::BlockSeqItem:
      return block_sequence_item_step();
    case ParserState::BareSeqItem:
      return bare_sequence_item_step();
    case ParserState::BareSeqItemNode:
      return bare_sequence_item_node_step(take_pending_empty_span(
          "internal error: entered unreachable code: indentless sequence entry-node state "
          "entered without a pending empty-scalar span"));
    case ParserState::BlockMapFirstKey:
    case ParserState::BlockMapKey:
      return block_mapping_key_step();
    case ParserState::BlockMapKeyNode:
      return block_mapping_key_node_step();
    case ParserState::BlockMapValue:
      return block_mapping_value_step();
    case ParserState::BlockMapValueNode:
      return block_mapping_value_node_step(take_pending_empty_span(
          "internal error: entered unreachable code: block mapping value-node state entered "
          "without a pending empty-scalar span"));
    case ParserState::FlowSeqFirstItem:
      return flow_sequence_item_step(true);
    case ParserState::FlowSeqItem:
      return flow_sequence_item_step(false);
    case ParserState::FlowPairKey:
      return flow_pair_key_step();
    case ParserState::FlowPairValue:
      return flow_pair_value_step();
    case ParserState::FlowPairValueNode:
      return flow_pair_value_node_step();
    case ParserState::FlowPairEnd:
      return flow_pair_end_step();
    case ParserState::FlowMapFirstKey:
      return flow_mapping_key_step(true);
    case ParserState::FlowMapKey:
      return flow_mapping_key_step(false);
    case ParserState::FlowMapKeyNode:
      return flow_mapping_key_node_step();
    case ParserState::FlowMapValue:
      return flow_mapping_value_step();
    case ParserState::FlowMapValueNode:
      return flow_mapping_value_node_step(take_pending_empty_span(
          "internal error: entered unreachable code: flow mapping value-node state entered "
          "without a pending empty-scalar span"));
    case ParserState::FlowMapEmptyValue:
      return flow_mapping_empty_value_step();
    case ParserState::BlockSeqItemNode:
      return block_sequence_item_node_step(take_pending_empty_span(
          "internal error: entered unreachable code: block sequence entry-node state entered "
          "without a pending empty-scalar span"));
    case ParserState::End:
      return Event(EventKind::StreamEnd, Span::at(scanner_.position()));
  }
  parser_internal_error("internal error: entered unreachable code: unknown parser state");
}

#define KERVAL_INSTANTIATE_PARSER_CORE(Input)                                  \
  template Parser<Input>::Parser(Input, bool);                                 \
  template Expected<Event> Parser<Input>::pull_event();                        \
  template Expected<Event> Parser<Input>::next_event();                        \
  template Expected<Event> Parser<Input>::take_pending_event();                \
  template Expected<Event> Parser<Input>::advance_rare_state();                \
  template Status Parser<Input>::peek_token_slow();                                 \
  template Token Parser<Input>::fetch_token();                                 \
  template Event Parser<Input>::queue_pending_events(std::vector<Event>&);     \
  template void Parser<Input>::pop_state(const Position&);                      \
  template Span Parser<Input>::take_pending_empty_span(const char*);           \
  template Event Parser<Input>::empty_scalar(const Span&);

KERVAL_INSTANTIATE_PARSER_CORE(TextInput)
KERVAL_INSTANTIATE_PARSER_CORE(StreamInput)

}  // namespace kerval
