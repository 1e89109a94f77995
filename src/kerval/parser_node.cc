// Nodes: one node wherever the grammar expects one, with its anchor and
// tag; anchor numbering and tag handle resolution.
#include "kerval/parser.h"

#include <limits>

namespace kerval {

template <class Input>
Expected<Event> Parser<Input>::read_node_event(bool block, bool bare_sequence_allowed) {
  KERVAL_TRY(peek_token());
  if (scanner_.comment_events() && front_is_comment()) return comment_event();
  // The properties are read where they are kept across comment events, so
  // the common node without any costs no copy. Whatever way the node ends,
  // they are gone afterwards, unless a comment comes before its content.
  NodeProperties& props = saved_properties_;
  // The most common node of all, a scalar without properties, goes first.
  if (front_is_scalar_without_properties()) {
    pop_state(token().span.end);
    return scalar_event(props);
  }
  struct ClearOnExit {
    NodeProperties& props;
    bool keep = false;
    ~ClearOnExit() {
      if (!keep) props = NodeProperties();
    }
  } clear_on_exit{props};

  KERVAL_TRY(peek_token());
  // Properties kept across comment events are already part of this node:
  // an alias can no longer stand here, and a second anchor or tag is no
  // property of it (the node ends empty and the enclosing step meets the
  // stray token, as it does when no comment stands between them).
  if (token_kind() == TokenKind::Alias && !props.any()) {
    pop_state(token().span.end);
    Token alias = fetch_token();
    auto found = anchor_ids_.find(alias.name());
    if (found == anchor_ids_.end()) {
      ParseFailure failure(ParseFailureKind::UnknownAnchor, alias.span.start);
      failure.text = std::string(alias.name());
      return failure;
    }
    Event event(EventKind::Alias, alias.span);
    event.anchor_id = found->second;
    return event;
  }
  bool read_property = false;
  while (true) {
    TokenKind kind = token_kind();
    if (kind == TokenKind::Anchor && props.anchor_id == 0) {
      KERVAL_TRY(read_anchor(props));
    } else if (kind == TokenKind::Tag && !props.tag) {
      KERVAL_TRY(read_tag(props));
    } else {
      break;
    }
    read_property = true;
    KERVAL_TRY(peek_token());
  }

  if (read_property && scanner_.comment_events()) {
    KERVAL_TRY(peek_token());
    if (front_is_comment()) {
      // The content comes after the comments; keep what was read so far.
      clear_on_exit.keep = true;
      return comment_event();
    }
  }

  KERVAL_TRY(peek_token());
  // Each event is built where it is returned from (events are large): the
  // lambda returns it by name from a single place.
  auto start_collection = [&](EventKind kind, bool flow, ParserState next) {
    Result result = node_event(kind, props);
    result->flow = flow;
    skip_token();
    state_ = next;
    return result;
  };
  switch (token_kind()) {
    case TokenKind::Scalar:
      pop_state(token().span.end);
      return scalar_event(props);
    case TokenKind::FlowSequenceStart:
      return start_collection(EventKind::SequenceStart, true, ParserState::FlowSeqFirstItem);
    case TokenKind::FlowMappingStart:
      return start_collection(EventKind::MappingStart, true, ParserState::FlowMapFirstKey);
    case TokenKind::BlockSequenceStart:
      if (!block) break;
      return start_collection(EventKind::SequenceStart, false, ParserState::BlockSeqFirstItem);
    case TokenKind::BlockMappingStart:
      if (!block) break;
      return start_collection(EventKind::MappingStart, false, ParserState::BlockMapFirstKey);
    case TokenKind::BlockEntry:
      if (!bare_sequence_allowed) break;
      return open_bare_sequence(std::move(props));
    default:
      break;
  }

  if (props.any()) {
    // A node with properties and no content.
    Position at = props.end ? *props.end : token().span.start;
    pop_state(at);
    Event event = empty_scalar_at(at);
    if (props.tag) event.text = ScanText::borrowed(std::string_view());
    event.anchor_id = props.anchor_id;
    event.tag = std::move(props.tag);
    return event;
  }
  ParseFailureKind kind = ParseFailureKind::EofInImplicitFlowMapping;
  if (state_ == ParserState::BlockNode) kind = ParseFailureKind::EofInBlockSequence;
  if (state_ == ParserState::BlockNodeOrBareSeq) kind = ParseFailureKind::EofInBlockMapping;
  return ParseFailure(kind, token().span.start);
}

// A '-' where the key or the value of a block mapping entry is expected: a
// sequence without indentation of its own. Its SequenceStart has to come
// out before the comments after the '-', and whether its first item is
// empty is known only past them.
template <class Input>
Expected<Event> Parser<Input>::open_bare_sequence(NodeProperties props) {
  Span entry = token().span;
  skip_token();
  CommentRun run;
  // The '-' alone decides that a sequence starts, so its SequenceStart
  // comes out whatever follows, with comment events on or off: a failure
  // met while looking past comments (the run is then empty) is sticky and
  // met again by the item's step.
  if (!collect_comment_run(run).ok()) run.events.clear();
  Event start(EventKind::SequenceStart, Span::between(entry.start, entry.end));
  start.anchor_id = props.anchor_id;
  start.tag = std::move(props.tag);
  if (run.empty()) {
    pending_empty_scalar_span_ = entry;
    state_ = ParserState::BareSeqItemNode;
    return start;
  }
  if (!run.overflowed && peek_token().ok()) {
    TokenKind kind = token_kind();
    if (kind == TokenKind::BlockEnd || kind == TokenKind::BlockEntry || kind == TokenKind::Key ||
        kind == TokenKind::Value) {
      state_ = ParserState::BareSeqItem;
      return order_comments_with_event_pair(run, std::move(start), empty_scalar(entry));
    }
  }
  pending_empty_scalar_span_ = entry;
  state_ = ParserState::BareSeqItemNode;
  return order_comments_with_event(run, std::move(start));
}

template <class Input>
Status Parser<Input>::read_anchor(NodeProperties& props) {
  Token anchor = fetch_token();
  if (anchor.kind != TokenKind::Anchor) {
    parser_internal_error(
        "internal error: entered unreachable code: anchor token disappeared after peek");
  }
  Expected<uint64_t> id = register_anchor_id(anchor.name(), anchor.span);
  if (!id.ok()) return std::move(id).status();
  props.anchor_id = *id;
  props.end = anchor.span.end;
  return {};
}

template <class Input>
Status Parser<Input>::read_tag(NodeProperties& props) {
  Token tag = fetch_token();
  if (tag.kind != TokenKind::Tag) {
    parser_internal_error(
        "internal error: entered unreachable code: tag token disappeared after peek");
  }
  KERVAL_TRY(resolve_tag_handle(tag, props.tag));
  props.end = tag.span.end;
  return {};
}

template <class Input>
Expected<uint64_t> Parser<Input>::register_anchor_id(std::string_view name,
                                                     const Span& anchor_span) {
  if (next_anchor_id_ == std::numeric_limits<uint64_t>::max()) {
    return ParseFailure(ParseFailureKind::AnchorLimitExceeded, anchor_span.start);
  }
  uint64_t id = next_anchor_id_++;
  auto found = anchor_ids_.find(name);
  if (found != anchor_ids_.end()) {
    found->second = id;
  } else {
    anchor_ids_.emplace(std::string(name), id);
  }
  if (!anchor_names_) anchor_names_ = std::make_unique<std::deque<std::string>>();
  anchor_names_->emplace_back(name);
  return id;
}

template <class Input>
Status Parser<Input>::resolve_tag_handle(const Token& tag, NodeTagPtr& out) const {
  NodeTagPtr resolved(new NodeTag());
  resolved->start = tag.span.start;
  std::string_view handle = tag.handle();
  std::string_view suffix = tag.suffix();
  resolved->suffix.assign(suffix);
  resolved->handle.assign(handle);
  auto declared = tag_handles_.find(handle);
  if (handle == "!!") {
    resolved->prefix.assign(declared != tag_handles_.end() ? std::string_view(declared->second)
                                                           : kStandardTagPrefix);
  } else if (handle.empty() && suffix == "!") {
    auto bang = tag_handles_.find(std::string_view("!"));
    if (bang != tag_handles_.end()) resolved->prefix = bang->second;
  } else if (declared != tag_handles_.end()) {
    resolved->prefix = declared->second;
  } else if (handle.size() >= 2 && handle.front() == '!' && handle.back() == '!') {
    return ParseFailure(ParseFailureKind::UndeclaredTagHandle, tag.span.start);
  } else {
    resolved->prefix.assign(handle);
  }
  out = std::move(resolved);
  return {};
}

#define KERVAL_INSTANTIATE_PARSER_NODE(Input)                                               \
  template Expected<Event> Parser<Input>::read_node_event(bool, bool);                      \
  template Expected<Event> Parser<Input>::open_bare_sequence(NodeProperties);               \
  template Status Parser<Input>::read_anchor(NodeProperties&);                              \
  template Status Parser<Input>::read_tag(NodeProperties&);                                 \
  template Expected<uint64_t> Parser<Input>::register_anchor_id(std::string_view,           \
                                                                const Span&);               \
  template Status Parser<Input>::resolve_tag_handle(const Token&, NodeTagPtr&) \
      const;

KERVAL_INSTANTIATE_PARSER_NODE(TextInput)
KERVAL_INSTANTIATE_PARSER_NODE(StreamInput)

}  // namespace kerval
