// Flow collections: '[...]', '{...}', and the single-pair mappings written
// with '?' inside a flow sequence. (A pair opened by its ':' inside a flow
// sequence arrives bracketed by FlowMappingStart and FlowMappingEnd tokens
// and takes the flow mapping steps.)
#include "kerval/parser.h"

namespace kerval {
namespace {

// A flow mapping value is empty when ',' or '}' follows its ':'. The value steps use this test,
// and it is also passed on for the run of comments after the ':'.
bool ends_flow_mapping_value(TokenKind kind) {
  return kind == TokenKind::FlowEntry || kind == TokenKind::FlowMappingEnd;
}

}  // namespace

// Reads a node in flow context; `return_state` continues the collection
// after it. A comment in front of the node comes out first.
template <class Input>
Expected<Event> Parser<Input>::flow_node_step(ParserState return_state) {
  KERVAL_TRY(peek_token());
  // A property-less scalar needs no pushed state. The step returns straight to the collection's
  // state, and read_node_event is never entered.
  if (front_is_scalar_without_properties()) {
    state_ = return_state;
    return scalar_event(saved_properties_);
  }
  // read_node_event pops this state once the node is done, which is at its end for a collection.
  // Until then, FlowNode stays current, so a comment event it returns re-enters the node read on
  // the next call.
  push_state(return_state);
  state_ = ParserState::FlowNode;
  return read_node_event(false, false);
}

// `first` is true right after '[' or after a comment that followed a ','. In that case no ',' is
// expected before the entry. In "[a, b]", a is taken as the first item, and b is taken later
// behind its ','.
template <class Input>
Expected<Event> Parser<Input>::flow_sequence_item_step(bool first) {
  KERVAL_TRY(peek_token());
  // Most entries are scalars without properties, queued and ready behind
  // the ',' (or the bracket): taken here.
  if (first ? front_is_scalar_without_properties()
            : token_kind() == TokenKind::FlowEntry && next_is_ready_scalar_without_properties()) {
    if (!first) {
      // The scalar behind the ',' is already queued, so after the ',' is dropped it is marked as
      // the peeked token for scalar_event.
      skip_token();
      have_token_ = true;
    }
    state_ = ParserState::FlowSeqItem;
    return scalar_event(saved_properties_);
  }
  // After an entry, anything but ']' must be a ','. In '["a" "b"]' the second quoted scalar fails
  // with MissingFlowSequenceSeparator at its start.
  if (!first && token_kind() != TokenKind::FlowSequenceEnd) {
    if (token_kind() != TokenKind::FlowEntry) {
      return ParseFailure(ParseFailureKind::MissingFlowSequenceSeparator, token().span.start);
    }
    skip_token();
    if (scanner_.comment_events()) {
      KERVAL_TRY(peek_token());
      if (front_is_comment()) {
        // The entry after the comment needs no further ','.
        state_ = ParserState::FlowSeqFirstItem;
        return comment_event();
      }
    }
    KERVAL_TRY(peek_token());
  }
  switch (token_kind()) {
    case TokenKind::FlowSequenceEnd: {
      // This restores the state pushed when the sequence began. The event is built before
      // skip_token because token() is still the ']'.
      pop_state(token().span.end);
      Result result(std::in_place, EventKind::SequenceEnd, token().span);
      skip_token();
      return result;
    }
    // A '?' inside a flow sequence opens a single-pair mapping. Its MappingStart spans the '?' and
    // is marked flow.
    case TokenKind::Key: {
      state_ = ParserState::FlowPairKey;
      Result result(std::in_place, EventKind::MappingStart, token().span);
      Event& event = *result;
      event.flow = true;
      skip_token();
      return result;
    }
    default:
      return flow_node_step(ParserState::FlowSeqItem);
  }
}

template <class Input>
Expected<Event> Parser<Input>::flow_pair_key_step() {
  KERVAL_TRY(peek_token());
  TokenKind kind = token_kind();
  // A ',', ']' or ':' right after '?' leaves the key empty. The empty key is placed at the start
  // of that token.
  if (kind == TokenKind::FlowEntry || kind == TokenKind::FlowSequenceEnd ||
      kind == TokenKind::Value) {
    state_ = ParserState::FlowPairValue;
    return empty_scalar_at(token().span.start);
  }
  return flow_node_step(ParserState::FlowPairValue);
}

template <class Input>
Expected<Event> Parser<Input>::flow_pair_value_step() {
  KERVAL_TRY(peek_token());
  // Without a ':' the pair's value is empty: "[? a]" gives the pair a with an empty value.
  if (token_kind() != TokenKind::Value) {
    state_ = ParserState::FlowPairEnd;
    return empty_scalar_at(token().span.start);
  }
  skip_token();
  if (scanner_.comment_events()) {
    KERVAL_TRY(peek_token());
    if (front_is_comment()) {
      // The comments after the ':' go out first. The value node is read on the next call.
      state_ = ParserState::FlowPairValueNode;
      return comment_event();
    }
  }
  return flow_pair_value_node_step();
}

template <class Input>
Expected<Event> Parser<Input>::flow_pair_value_node_step() {
  KERVAL_TRY(peek_token());
  TokenKind kind = token_kind();
  // A ',' or ']' right after the ':' makes the value empty.
  if (kind == TokenKind::FlowEntry || kind == TokenKind::FlowSequenceEnd) {
    state_ = ParserState::FlowPairEnd;
    return empty_scalar_at(token().span.start);
  }
  return flow_node_step(ParserState::FlowPairEnd);
}

template <class Input>
Expected<Event> Parser<Input>::flow_pair_end_step() {
  // The pair has no closing token of its own. Its MappingEnd is zero-width at the next token's
  // start, and nothing is consumed. The ',' or ']' is left for FlowSeqItem to check.
  state_ = ParserState::FlowSeqItem;
  KERVAL_TRY(peek_token());
  Result result(std::in_place, EventKind::MappingEnd, Span::at(token().span.start));
  return result;
}

template <class Input>
Expected<Event> Parser<Input>::flow_mapping_key_step(bool first) {
  KERVAL_TRY(peek_token());
  // The separator rule is the same as in sequences, with '}' closing the collection.
  if (!first && token_kind() != TokenKind::FlowMappingEnd) {
    if (token_kind() != TokenKind::FlowEntry) {
      return ParseFailure(ParseFailureKind::MissingFlowMappingSeparator, token().span.start);
    }
    skip_token();
    if (scanner_.comment_events()) {
      KERVAL_TRY(peek_token());
      if (front_is_comment()) {
        // The key after the comment needs no further ','.
        state_ = ParserState::FlowMapFirstKey;
        return comment_event();
      }
    }
    KERVAL_TRY(peek_token());
  }
  switch (token_kind()) {
    case TokenKind::FlowMappingEnd: {
      pop_state(token().span.end);
      Result result(std::in_place, EventKind::MappingEnd, token().span);
      skip_token();
      return result;
    }
    case TokenKind::Key:
      // Most keys are one-line plain scalars their Key token carries.
      if (token().carries_scalar) {
        state_ = ParserState::FlowMapValue;
        // The Key token holds the key scalar, so the key event comes out without a separate Scalar
        // token. This key has no properties.
        return carried_key_event(std::nullopt);
      }
      // An explicit '?' key, or a key not carried: the Key token is dropped, comments after it are
      // handed out, and then the key node is read.
      skip_token();
      if (scanner_.comment_events()) {
        KERVAL_TRY(peek_token());
        if (front_is_comment()) {
          state_ = ParserState::FlowMapKeyNode;
          return comment_event();
        }
      }
      return flow_mapping_key_node_step();
    // A ':' with no key before it, as in "{: v}", gives an empty key at the ':'. The value step
    // then meets that ':'.
    case TokenKind::Value:
      state_ = ParserState::FlowMapValue;
      return empty_scalar_at(token().span.start);
    default:
      // A key written without '?' or ':' ({a, b}).
      return flow_node_step(ParserState::FlowMapEmptyValue);
  }
}

template <class Input>
Expected<Event> Parser<Input>::flow_mapping_key_node_step() {
  KERVAL_TRY(peek_token());
  TokenKind kind = token_kind();
  // A '?' followed directly by '}', ',' or ':' has an empty key.
  if (kind == TokenKind::FlowMappingEnd || kind == TokenKind::FlowEntry ||
      kind == TokenKind::Value) {
    state_ = ParserState::FlowMapValue;
    return empty_scalar_at(token().span.start);
  }
  return flow_node_step(ParserState::FlowMapValue);
}

template <class Input>
Expected<Event> Parser<Input>::flow_mapping_value_step() {
  KERVAL_TRY(peek_token());
  // A key with no ':' gets an empty value. FlowMapKey then checks the separator.
  if (token_kind() != TokenKind::Value) {
    state_ = ParserState::FlowMapKey;
    return empty_scalar_at(token().span.start);
  }
  // Most values are scalars without properties, queued and ready right
  // behind the ':': taken here.
  if (next_is_ready_scalar_without_properties()) {
    skip_token();
    have_token_ = true;
    state_ = ParserState::FlowMapKey;
    return scalar_event(saved_properties_);
  }
  // The ':' span is kept so that an empty value, as in "{a: }", is placed on the ':' and not at
  // the '}' after it.
  Span value = token().span;
  skip_token();
  // Most values follow their ':' with no comment between.
  if (scanner_.comment_events()) {
    KERVAL_TRY(peek_token());
    if (front_is_comment()) return flow_mapping_value_comments_step(value);
  }
  return flow_mapping_value_node_step(value);
}

template <class Input>
Expected<Event> Parser<Input>::flow_mapping_value_comments_step(const Span& value_span) {
  CommentRun run;
  KERVAL_TRY(collect_comment_run(run));
  // If nothing was collected, the value is read as if no comment stood there.
  if (run.empty()) return flow_mapping_value_node_step(value_span);
  // The run goes out in order. The test for an empty value and the two states are passed along:
  // FlowMapKey to go on after an empty value, FlowMapValueNode to read the node.
  return hand_out_comment_run(run, value_span, ends_flow_mapping_value, ParserState::FlowMapKey,
                              ParserState::FlowMapValueNode);
}

template <class Input>
Expected<Event> Parser<Input>::flow_mapping_value_node_step(const Span& value_span) {
  KERVAL_TRY(peek_token());
  if (ends_flow_mapping_value(token_kind())) {
    state_ = ParserState::FlowMapKey;
    return empty_scalar(value_span);
  }
  return flow_node_step(ParserState::FlowMapKey);
}

template <class Input>
Expected<Event> Parser<Input>::flow_mapping_empty_value_step() {
  // For a key written without ':', as in "{a, b}", the value of a is an empty scalar at the start
  // of the ',' that follows.
  KERVAL_TRY(peek_token());
  state_ = ParserState::FlowMapKey;
  return empty_scalar_at(token().span.start);
}

// Explicit instantiation is needed because the step bodies are defined here and not in the header.
// Each input type needs every step.
#define KERVAL_INSTANTIATE_PARSER_FLOW(Input)                                           \
  template Expected<Event> Parser<Input>::flow_node_step(ParserState);                  \
  template Expected<Event> Parser<Input>::flow_sequence_item_step(bool);                \
  template Expected<Event> Parser<Input>::flow_pair_key_step();                         \
  template Expected<Event> Parser<Input>::flow_pair_value_step();                       \
  template Expected<Event> Parser<Input>::flow_pair_value_node_step();                  \
  template Expected<Event> Parser<Input>::flow_pair_end_step();                         \
  template Expected<Event> Parser<Input>::flow_mapping_key_step(bool);                  \
  template Expected<Event> Parser<Input>::flow_mapping_key_node_step();                 \
  template Expected<Event> Parser<Input>::flow_mapping_value_step();                    \
  template Expected<Event> Parser<Input>::flow_mapping_value_comments_step(const Span&);\
  template Expected<Event> Parser<Input>::flow_mapping_value_node_step(const Span&);    \
  template Expected<Event> Parser<Input>::flow_mapping_empty_value_step();

// The two input types the parser is built for are a whole text and a stream.
KERVAL_INSTANTIATE_PARSER_FLOW(TextInput)
KERVAL_INSTANTIATE_PARSER_FLOW(StreamInput)

}  // namespace kerval
