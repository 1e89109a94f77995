// Stream and document steps: the frame of a stream (its start and end, the
// start and end of each document) and the directives in front of a
// document.
#include "kerval/parser.h"

namespace kerval {
namespace {

bool is_directive(TokenKind kind) {
  return kind == TokenKind::VersionDirective || kind == TokenKind::TagDirective ||
         kind == TokenKind::ReservedDirective;
}

// Tokens before which no bare document may open: comments standing in
// front of them belong to the stream, not to a document.
bool closes_comment_lookahead(TokenKind kind) {
  return is_directive(kind) || kind == TokenKind::StreamEnd ||
         kind == TokenKind::DocumentStart || kind == TokenKind::DocumentEnd;
}

}  // namespace

template <class Input>
Position Parser<Input>::fallback_position() {
  return last_event_end_;
}

template <class Input>
Expected<Event> Parser<Input>::stream_begin_step() {
  KERVAL_TRY(peek_token());
  if (token_kind() != TokenKind::StreamStart) {
    return ParseFailure(ParseFailureKind::MissingStreamStart, token().span.start);
  }
  state_ = ParserState::BareDocBegin;
  Result result(std::in_place, EventKind::StreamStart, token().span);
  skip_token();
  return result;
}

template <class Input>
Expected<Event> Parser<Input>::begin_document(bool bare_allowed) {
  anchor_ids_.clear();
  if constexpr (std::same_as<Input, StreamInput>) {
    // A stream of any length: the names of finished documents go.
    if (anchor_names_) anchor_names_->clear();
    first_named_id_ = next_anchor_id_;
  }
  // Directives interrupted by a comment resume first: a "..." after them
  // is no separator to skip but the missing "---" (as it is without the
  // comment).
  if (resume_directives_ || parked_version_ || !parked_handles_.empty()) {
    return begin_marked_document();
  }
  KERVAL_TRY(peek_token());
  bool skipped_end = false;
  while (token_kind() == TokenKind::DocumentEnd) {
    skip_token();
    skipped_end = true;
    KERVAL_TRY(peek_token());
  }
  TokenKind kind = token_kind();
  if (kind == TokenKind::StreamEnd) {
    state_ = ParserState::End;
    Result result(std::in_place, EventKind::StreamEnd, token().span);
    skip_token();
    return result;
  }
  if (is_directive(kind) || kind == TokenKind::DocumentStart || !bare_allowed) {
    return begin_marked_document();
  }
  // Only skipped "..." tokens can put a comment in front here: otherwise
  // `pull_event` hands comments out before the step runs.
  if (kind == TokenKind::Comment && skipped_end) return comments_after_document_end();

  // A bare document: no directive stands in front of it (they would have
  // made it a marked one), so only the last document's handles go.
  tag_handles_.clear();
  push_state(ParserState::DocFinish);
  state_ = ParserState::BlockNode;
  return Result(std::in_place, EventKind::DocumentStart, token().span);
}

// Comments after skipped "..." tokens. Whether they open a bare document
// depends on what follows them, so the run is read first: before the
// stream end, a directive or a document marker they are the stream's own
// comments; before content, the bare document starts at the first of them.
// The look-ahead holds at most a full comment run: past it the comments
// read so far go out as the stream's, the rest follow one by one, and a
// bare document then starts at the content as after any other comment.
template <class Input>
Expected<Event> Parser<Input>::comments_after_document_end() {
  std::vector<Event> events(1);  // slot for a DocumentStart
  bool opens_document = false;
  while (true) {
    // The front token has been peeked: by the caller, then at the loop end.
    if (events.size() > kMaxCommentRun && token_kind() == TokenKind::Comment) break;
    KERVAL_TRY(peek_token());
    if (!front_is_comment()) {
      opens_document = !closes_comment_lookahead(token_kind());
      break;
    }
    events.push_back(comment_event());
    if (!peek_token().ok()) break;  // met again by the next step
  }
  if (!opens_document) {
    events.erase(events.begin());
    return queue_pending_events(events);
  }
  tag_handles_.clear();
  push_state(ParserState::DocFinish);
  state_ = ParserState::BlockNode;
  events[0] = Event(EventKind::DocumentStart,
                    Span::between(events[1].span.start, events[1].span.end));
  return queue_pending_events(events);
}

template <class Input>
Expected<Event> Parser<Input>::begin_marked_document() {
  std::optional<YamlVersion> version = parked_version_;
  parked_version_.reset();
  bool resumed = resume_directives_;
  resume_directives_ = false;
  std::set<std::string, std::less<>> handles = std::move(parked_handles_);
  parked_handles_.clear();

  KERVAL_TRY(apply_directives(version, resumed, handles));
  if (scanner_.comment_events()) {
    KERVAL_TRY(peek_token());
    if (front_is_comment()) {
      // A comment among the directives: park the run and resume it after
      // the comment has been handed out.
      parked_version_ = version;
      resume_directives_ = true;
      parked_handles_ = std::move(handles);
      return comment_event();
    }
  }
  KERVAL_TRY(peek_token());
  if (token_kind() != TokenKind::DocumentStart) {
    return ParseFailure(ParseFailureKind::MissingDocumentStart, token().span.start);
  }
  push_state(ParserState::DocFinish);
  state_ = ParserState::DocBody;
  Result result(std::in_place, EventKind::DocumentStart, token().span);
  Event& event = *result;
  event.version = version;
  event.marker = true;
  last_event_end_ = event.span.end;
  skip_token();
  return result;
}

template <class Input>
Status Parser<Input>::apply_directives(std::optional<YamlVersion>& version, bool resumed,
                                       std::set<std::string, std::less<>>& declared_handles) {
  std::map<std::string, std::string, std::less<>> working;
  if (resumed) working = std::move(tag_handles_);
  tag_handles_.clear();
  while (true) {
    KERVAL_TRY(peek_token());
    TokenKind kind = token_kind();
    if (!is_directive(kind)) break;
    Token directive = fetch_token();
    if (kind == TokenKind::VersionDirective) {
      if (version) {
        return ParseFailure(ParseFailureKind::DuplicateVersionDirective, directive.span.start);
      }
      if (directive.major() != 1) {
        return ParseFailure(ParseFailureKind::UnsupportedMajorVersion, directive.span.start);
      }
      version = YamlVersion{1, directive.minor()};
    } else if (kind == TokenKind::TagDirective) {
      std::string handle(directive.handle());
      if (!declared_handles.insert(handle).second) {
        return ParseFailure(ParseFailureKind::DuplicateTagDirective, directive.span.start);
      }
      working[std::move(handle)] = std::string(directive.prefix());
    }
    // Reserved directives are ignored.
  }
  tag_handles_ = std::move(working);
  return {};
}

template <class Input>
Expected<Event> Parser<Input>::document_body_step() {
  KERVAL_TRY(peek_token());
  if (closes_comment_lookahead(token_kind())) {
    pop_state(fallback_position());
    return empty_scalar_at(fallback_position());
  }
  state_ = ParserState::BlockNode;
  return read_node_event(true, false);
}

template <class Input>
Expected<Event> Parser<Input>::document_finish_step() {
  KERVAL_TRY(peek_token());
  bool marked = token_kind() == TokenKind::DocumentEnd;
  Span span = marked ? Span(token().span) : Span::at(fallback_position());
  tag_handles_.clear();
  if (marked) {
    skip_token();
    state_ = ParserState::BareDocBegin;
  } else {
    if (is_directive(token_kind())) {
      return ParseFailure(ParseFailureKind::MissingDocumentEndBeforeDirective, token().span.start);
    }
    state_ = ParserState::MarkedDocBegin;
  }
  Result result(std::in_place, EventKind::DocumentEnd, span);
  Event& event = *result;
  event.marker = marked;
  return result;
}

#define KERVAL_INSTANTIATE_PARSER_DOCUMENT(Input)                                        \
  template Position Parser<Input>::fallback_position();                                  \
  template Expected<Event> Parser<Input>::stream_begin_step();                           \
  template Expected<Event> Parser<Input>::begin_document(bool);                          \
  template Expected<Event> Parser<Input>::comments_after_document_end();                 \
  template Expected<Event> Parser<Input>::begin_marked_document();                       \
  template Status Parser<Input>::apply_directives(std::optional<YamlVersion>&, bool,     \
                                                  std::set<std::string, std::less<>>&);  \
  template Expected<Event> Parser<Input>::document_body_step();                          \
  template Expected<Event> Parser<Input>::document_finish_step();

KERVAL_INSTANTIATE_PARSER_DOCUMENT(TextInput)
KERVAL_INSTANTIATE_PARSER_DOCUMENT(StreamInput)

}  // namespace kerval
