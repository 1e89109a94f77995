// Block collections: sequences, mappings, and sequences without
// indentation of their own (a '-' at the column of the key that holds it).
//
// Each entry is split in two steps, the indicator and the node, so that the
// comments after an indicator can be handed out before the node.
#include "kerval/parser.h"

namespace kerval {
namespace {

bool ends_block_sequence_item(TokenKind kind) {
  return kind == TokenKind::BlockEntry || kind == TokenKind::BlockEnd;
}

bool ends_bare_sequence_item(TokenKind kind) {
  return kind == TokenKind::BlockEntry || kind == TokenKind::BlockEnd || kind == TokenKind::Key ||
         kind == TokenKind::Value;
}

bool ends_mapping_part(TokenKind kind) {
  return kind == TokenKind::BlockEnd || kind == TokenKind::Key || kind == TokenKind::Value;
}

}  // namespace

template <class Input>
Expected<Event> Parser<Input>::block_sequence_item_step() {
  KERVAL_TRY(peek_token());
  TokenKind kind = token_kind();
  if (kind == TokenKind::BlockEnd) {
    pop_state(token().span.end);
    Result result(std::in_place, EventKind::SequenceEnd, token().span);
    skip_token();
    return result;
  }
  if (kind != TokenKind::BlockEntry) {
    return ParseFailure(ParseFailureKind::MissingBlockEntryIndicator, token().span.start);
  }
  // Most entries hold a scalar without properties, queued and ready right
  // behind the indicator: taken here, the rest out of line.
  if (next_is_ready_scalar_without_properties()) {
    skip_token();
    have_token_ = true;
    state_ = ParserState::BlockSeqItem;
    return scalar_event(saved_properties_);
  }
  return block_sequence_entry_step();
}

template <class Input>
Expected<Event> Parser<Input>::block_sequence_entry_step() {
  const TokenSpan entry = token().span;
  skip_token();
  KERVAL_TRY(peek_token());
  if (front_is_scalar_without_properties()) {
    state_ = ParserState::BlockSeqItem;
    return scalar_event(saved_properties_);
  }
  if (!front_is_comment()) return block_sequence_item_node_step(entry);
  CommentRun run;
  KERVAL_TRY(collect_comment_run(run));
  return hand_out_comment_run(run, entry, ends_block_sequence_item, ParserState::BlockSeqItem,
                              ParserState::BlockSeqItemNode);
}

template <class Input>
Expected<Event> Parser<Input>::block_sequence_item_node_step(const TokenSpan& entry_span) {
  KERVAL_TRY(peek_token());
  if (ends_block_sequence_item(token_kind())) {
    state_ = ParserState::BlockSeqItem;
    return empty_scalar(entry_span);
  }
  if (front_is_scalar_without_properties()) {
    state_ = ParserState::BlockSeqItem;
    return scalar_event(saved_properties_);
  }
  push_state(ParserState::BlockSeqItem);
  state_ = ParserState::BlockNode;
  return read_node_event(true, false);
}

template <class Input>
Expected<Event> Parser<Input>::bare_sequence_item_step() {
  KERVAL_TRY(peek_token());
  if (token_kind() != TokenKind::BlockEntry) {
    // The token that ends the sequence stays for the enclosing mapping. A
    // Key that carries its scalar stands for a Key at the scalar's start.
    const Token& next = token();
    pop_state(next.carries_scalar ? next.span.start : next.span.end);
    if (next.carries_scalar) return Event(EventKind::SequenceEnd, Span::at(next.span.start));
    return Event(EventKind::SequenceEnd, next.span);
  }
  Span entry = token().span;
  skip_token();
  // Most nodes follow their indicator with no comment between.
  KERVAL_TRY(peek_token());
  if (!front_is_comment()) return bare_sequence_item_node_step(entry);
  CommentRun run;
  KERVAL_TRY(collect_comment_run(run));
  return hand_out_comment_run(run, entry, ends_bare_sequence_item, ParserState::BareSeqItem,
                              ParserState::BareSeqItemNode);
}

template <class Input>
Expected<Event> Parser<Input>::bare_sequence_item_node_step(const Span& entry_span) {
  KERVAL_TRY(peek_token());
  if (ends_bare_sequence_item(token_kind())) {
    state_ = ParserState::BareSeqItem;
    return empty_scalar(entry_span);
  }
  if (front_is_scalar_without_properties()) {
    state_ = ParserState::BareSeqItem;
    return scalar_event(saved_properties_);
  }
  push_state(ParserState::BareSeqItem);
  state_ = ParserState::BlockNode;
  return read_node_event(true, false);
}

template <class Input>
Expected<Event> Parser<Input>::block_mapping_key_step() {
  KERVAL_TRY(peek_token());
  // Most keys are one-line plain scalars their Key token carries.
  if (token_kind() == TokenKind::Key && token().carries_scalar) {
    state_ = ParserState::BlockMapValue;
    return carried_key_event(token().span.start.column);
  }
  return block_mapping_other_key_step();
}

template <class Input>
Expected<Event> Parser<Input>::block_mapping_other_key_step() {
  switch (token_kind()) {
    case TokenKind::BlockEnd: {
      pop_state(token().span.end);
      Result result(std::in_place, EventKind::MappingEnd, token().span);
      skip_token();
      return result;
    }
    case TokenKind::Key: {
      const uint64_t key_column = token().span.start.column;
      skip_token();
      KERVAL_TRY(peek_token());
      // The commonest key, a scalar right after its Key token, takes its
      // column at once; any other key's node takes it on its way out.
      if (front_is_scalar_without_properties()) {
        state_ = ParserState::BlockMapValue;
        return scalar_event(saved_properties_, key_column);
      }
      pending_key_column_ = key_column;
      if (scanner_.comment_events() && front_is_comment()) {
        state_ = ParserState::BlockMapKeyNode;
        return comment_event();
      }
      // The key's node may be this step's event (the pull applies a waiting
      // column only on its long way, which it takes from the next pull on).
      Result result = block_mapping_key_node_step();
      if (result.ok() && result->is_node()) {
        result->span.key_column = key_column;
        pending_key_column_.reset();
      }
      return result;
    }
    case TokenKind::Value:
      state_ = ParserState::BlockMapValue;
      return empty_scalar_at(token().span.start);
    default:
      return ParseFailure(ParseFailureKind::MissingBlockMappingKey, token().span.start);
  }
}

template <class Input>
Expected<Event> Parser<Input>::block_mapping_key_node_step() {
  KERVAL_TRY(peek_token());
  if (ends_mapping_part(token_kind())) {
    state_ = ParserState::BlockMapValue;
    return empty_scalar_at(token().span.start);
  }
  if (front_is_scalar_without_properties()) {
    state_ = ParserState::BlockMapValue;
    return scalar_event(saved_properties_);
  }
  push_state(ParserState::BlockMapValue);
  state_ = ParserState::BlockNodeOrBareSeq;
  return read_node_event(true, true);
}

template <class Input>
Expected<Event> Parser<Input>::block_mapping_value_step() {
  KERVAL_TRY(peek_token());
  if (token_kind() != TokenKind::Value) {
    state_ = ParserState::BlockMapKey;
    return empty_scalar_at(token().span.start);
  }
  // Most values are scalars without properties, queued and ready right
  // behind the indicator: taken here, the rest out of line.
  if (next_is_ready_scalar_without_properties()) {
    skip_token();
    have_token_ = true;
    state_ = ParserState::BlockMapKey;
    return scalar_event(saved_properties_);
  }
  return block_mapping_value_indicator_step();
}

template <class Input>
Expected<Event> Parser<Input>::block_mapping_value_indicator_step() {
  const TokenSpan value = token().span;
  skip_token();
  KERVAL_TRY(peek_token());
  if (front_is_scalar_without_properties()) {
    state_ = ParserState::BlockMapKey;
    return scalar_event(saved_properties_);
  }
  if (!front_is_comment()) return block_mapping_value_node_step(value);
  CommentRun run;
  KERVAL_TRY(collect_comment_run(run));
  return hand_out_comment_run(run, value, ends_mapping_part, ParserState::BlockMapKey,
                              ParserState::BlockMapValueNode);
}

template <class Input>
Expected<Event> Parser<Input>::block_mapping_value_node_step(const TokenSpan& value_span) {
  KERVAL_TRY(peek_token());
  if (ends_mapping_part(token_kind())) {
    state_ = ParserState::BlockMapKey;
    return empty_scalar(value_span);
  }
  if (front_is_scalar_without_properties()) {
    state_ = ParserState::BlockMapKey;
    return scalar_event(saved_properties_);
  }
  push_state(ParserState::BlockMapKey);
  state_ = ParserState::BlockNodeOrBareSeq;
  return read_node_event(true, true);
}

#define KERVAL_INSTANTIATE_PARSER_BLOCK(Input)                                            \
  template Expected<Event> Parser<Input>::block_sequence_item_step();                     \
  template Expected<Event> Parser<Input>::block_sequence_item_node_step(const TokenSpan&);     \
  template Expected<Event> Parser<Input>::bare_sequence_item_step();                      \
  template Expected<Event> Parser<Input>::bare_sequence_item_node_step(const Span&);      \
  template Expected<Event> Parser<Input>::block_mapping_key_step();                       \
  template Expected<Event> Parser<Input>::block_mapping_other_key_step();                 \
  template Expected<Event> Parser<Input>::block_mapping_value_indicator_step();           \
  template Expected<Event> Parser<Input>::block_sequence_entry_step();                    \
  template Expected<Event> Parser<Input>::block_mapping_key_node_step();                  \
  template Expected<Event> Parser<Input>::block_mapping_value_step();                     \
  template Expected<Event> Parser<Input>::block_mapping_value_node_step(const TokenSpan&);

KERVAL_INSTANTIATE_PARSER_BLOCK(TextInput)
KERVAL_INSTANTIATE_PARSER_BLOCK(StreamInput)

}  // namespace kerval
