// Comment events: the final placement of each comment, and the order of a
// run of comments relative to the events a step made while looking past it.
#include "kerval/parser.h"

namespace kerval {

template <class Input>
Event Parser<Input>::comment_event() {
  Token comment = fetch_token();
  if (comment.kind != TokenKind::Comment) {
    parser_internal_error(
        "internal error: entered unreachable code: comment token disappeared after peek");
  }
  Event event(EventKind::Comment, comment.span);
  event.text = std::move(comment.text);
  event.placement = comment.placement;
  if (comment.placement != CommentPlacement::Trailing) {
    // An own-line comment is placed by what follows it. A failure met here
    // stays in the scanner for the next step that needs a token.
    event.placement = CommentPlacement::Detached;
    if (peek_token().ok()) {
      const Token& next = token();
      if (next.kind == TokenKind::StreamEnd) {
        event.placement = CommentPlacement::StreamTail;
      } else if (next.span.start.line == comment.span.end.line + 1) {
        event.placement = CommentPlacement::Leading;
      }
    }
  }
  return event;
}

template <class Input>
Status Parser<Input>::collect_comment_run(CommentRun& run) {
  if (!scanner_.comment_events()) return {};
  while (true) {
    Status peeked = peek_token();
    if (!peeked.ok()) {
      // After a comment the failure only closes the run; the next step
      // that needs a token meets it again.
      if (run.empty()) return peeked;
      return {};
    }
    if (token_kind() != TokenKind::Comment) return {};
    if (run.events.size() == kMaxCommentRun) {
      run.overflowed = true;
      return {};
    }
    run.events.push_back(comment_event());
  }
}

template <class Input>
Expected<Event> Parser<Input>::hand_out_comment_run(CommentRun& run, const Span& indicator_span,
                                                    bool (*ends_entry)(TokenKind),
                                                    ParserState empty_state,
                                                    ParserState node_state) {
  // Past a full run the entry is taken to hold a node; the comments still
  // waiting come out one by one before it is read.
  if (!run.overflowed && peek_token().ok() && ends_entry(token_kind())) {
    state_ = empty_state;
    return order_comments_with_event(run, empty_scalar(indicator_span));
  }
  pending_empty_scalar_span_ = indicator_span;
  state_ = node_state;
  return queue_pending_events(run.events);
}

// Every run is collected right after the indicator token that the event or
// events were made for, so in input order the run follows them. Positions
// cannot decide this: a '-' token is placed past the blanks and the comment
// on its line, so a comment on the line of an empty item would otherwise
// come out before the item.
template <class Input>
Event Parser<Input>::order_comments_with_event(CommentRun& run, Event event) {
  std::vector<Event> ordered;
  ordered.reserve(run.events.size() + 1);
  ordered.push_back(std::move(event));
  for (Event& comment : run.events) ordered.push_back(std::move(comment));
  return queue_pending_events(ordered);
}

template <class Input>
Event Parser<Input>::order_comments_with_event_pair(CommentRun& run, Event first, Event second) {
  std::vector<Event> ordered;
  ordered.reserve(run.events.size() + 2);
  ordered.push_back(std::move(first));
  ordered.push_back(std::move(second));
  for (Event& comment : run.events) ordered.push_back(std::move(comment));
  return queue_pending_events(ordered);
}

#define KERVAL_INSTANTIATE_PARSER_COMMENT(Input)                                              \
  template Event Parser<Input>::comment_event();                                              \
  template Status Parser<Input>::collect_comment_run(CommentRun&);                            \
  template Expected<Event> Parser<Input>::hand_out_comment_run(                               \
      CommentRun&, const Span&, bool (*)(TokenKind), ParserState, ParserState);               \
  template Event Parser<Input>::order_comments_with_event(CommentRun&, Event);                \
  template Event Parser<Input>::order_comments_with_event_pair(CommentRun&, Event, Event);

KERVAL_INSTANTIATE_PARSER_COMMENT(TextInput)
KERVAL_INSTANTIATE_PARSER_COMMENT(StreamInput)

}  // namespace kerval
