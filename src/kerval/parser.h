// The event parser: tokens in, parse events out, one event per pull.
//
// A Parser owns its Scanner and runs a state machine over the scanner's
// tokens (see parser_state.h). Every call of `pull_event` hands out exactly
// one event, or the failure that ended the parse. Nothing recurses: each
// open collection is one ParserState on an explicit stack, so nesting depth
// costs a byte per level.
//
// Comments. When comment events are on, every comment of the input comes
// out as a Comment event in input order, with its final placement. Some
// steps must look past a run of comments to know whether an entry is empty;
// they collect the run and hand it out ordered with the events they made.
//
// Failures. The scanner's failure is sticky, so a look-ahead that meets one
// only uses it to choose a path (a comment becomes Detached, a run of
// comments closes); the next step that needs a token meets the same
// failure and returns it. No failure is ever dropped.
//
// Anchors are numbered from 1 over the whole stream; events carry only the
// number, and `anchor_name` tells the name written in the source.
//
// The member definitions live in parser_*.cc, one file per concern, each
// instantiated there for TextInput and StreamInput.
#ifndef VESK_KERVAL_PARSER_H_
#define VESK_KERVAL_PARSER_H_

#include <concepts>
#include <deque>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kerval/event.h"
#include "kerval/inline_stack.h"
#include "kerval/input.h"
#include "kerval/parser_state.h"
#include "kerval/scanner.h"
#include "kerval/status.h"
#include "kerval/token.h"

namespace kerval {

// The most comments one look-past collects. Beyond that the parser stops
// looking and treats the entry as holding a node; the remaining comments
// come out one by one.
inline constexpr size_t kMaxCommentRun = 32;

// The standard expansion of the "!!" handle.
inline constexpr std::string_view kStandardTagPrefix = "tag:yaml.org,2002:";

template <class Input>
class Parser {
 public:
  // A parser over a whole text, which must outlive the parser and every
  // event taken from it (scalar and comment texts may borrow from it).
  explicit Parser(std::string_view text)
    requires std::same_as<Input, TextInput>
      : Parser(TextInput(text), Scanner<TextInput>::text_may_hold_comments(text)) {}

  // A parser over a whole text that hands out no Comment events: the
  // comments are passed by the scanner as blanks are, for a reader that
  // drops them. Every other event, and any failure, is what the parser
  // with comments gives, but for places taken from a comment there: an
  // empty document's node and an unmarked document end sit at the end of
  // the event before them, and an unmarked document start at the token
  // after it, and those are no comments here; and a failure may
  // come a few events sooner (a comment no longer ends a scanner pass, so
  // the scanner may meet the failure before the parser has the tokens
  // ahead of it).
  struct WithoutComments {};
  Parser(std::string_view text, WithoutComments)
    requires std::same_as<Input, TextInput>
      : Parser(TextInput(text), false) {}

  // A parser over a stream of blocks, with comment events on.
  explicit Parser(std::unique_ptr<BlockSource> source)
    requires std::same_as<Input, StreamInput>
      : Parser(StreamInput(std::move(source)), true) {}

  Parser(Input input, bool comment_events);

  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The next event. After StreamEnd every call returns StreamEnd again;
  // after a failure the caller must stop.
  Expected<Event> pull_event();

  // The name written for anchor `id`; empty for 0 and for ids not handed
  // out yet. Ids are unique over the stream. Over a whole text the name of
  // an id stays valid after its document has ended, and the view as long as
  // the parser. A parser over a character stream keeps only the names of
  // the current document (a stream of any length runs in constant memory):
  // the names of earlier documents read empty, and a view lasts until the
  // next document starts.
  std::string_view anchor_name(uint64_t id) const {
    if (!anchor_names_ || id < first_named_id_ || id - first_named_id_ >= anchor_names_->size()) {
      return {};
    }
    return (*anchor_names_)[id - first_named_id_];
  }
  uint64_t anchors_numbered() const { return next_anchor_id_ - 1; }

  bool comment_events() const { return scanner_.comment_events(); }
  // See Scanner::set_keep_comment_texts: Comment events then carry no text.
  void set_keep_comment_texts(bool keep) { scanner_.set_keep_comment_texts(keep); }
  ParserState state() const { return state_; }
  size_t state_stack_depth() const { return state_stack_.size(); }
  const Scanner<Input>& scanner() const { return scanner_; }
  // Whether the input has handed out its last character: the source has
  // ended and nothing of it is left in the look-ahead.
  bool input_exhausted() { return scanner_.input().is_exhausted(); }

 private:
  using Result = Expected<Event>;

  // Comment events collected while looking past the comments after an
  // indicator. `overflowed`: more comments followed the last one collected.
  struct CommentRun {
    std::vector<Event> events;
    bool overflowed = false;
    bool empty() const { return events.empty(); }
  };

  // A node's properties while they are being read, and while comment
  // events between them and the node's content are handed out.
  struct NodeProperties {
    uint64_t anchor_id = 0;
    NodeTagPtr tag;
    std::optional<Position> end;
    bool any() const { return anchor_id != 0 || tag != nullptr; }
  };

  // --- token protocol and dispatch (parser.cc)
  // The next event: a queued one, a comment, or one step of the state
  // machine; `next_event_unfinished` before the key column is applied and
  // the event's end recorded.
  [[gnu::noinline]] Result next_event();
  Result next_event_unfinished();
  // The front of `pending_events_`, which must hold one.
  [[gnu::noinline]] Result take_pending_event();
  bool step_alone_makes_event();
  // Makes the scanner's front token available as `token()`. Repeated calls
  // return success without work until the token is consumed.
  Status peek_token() {
    if (have_token_) return {};
    if (scanner_.ready_front_token_in_place()) {
      have_token_ = true;
      return {};
    }
    return peek_token_slow();
  }
  Status peek_token_slow();
  const Token& token() { return scanner_.front_token(); }
  TokenKind token_kind() { return scanner_.front_token().kind; }
  Token fetch_token();
  void skip_token() {
    if (!have_token_) return;
    have_token_ = false;
    scanner_.drop_front_token();
  }
  // Returns the first event and queues the rest behind the pending ones.
  Event queue_pending_events(std::vector<Event>& events);
  Result advance_parser_state();
  [[gnu::noinline]] Result advance_rare_state();
  void push_state(ParserState s) { state_stack_.push_back(s); }
  // Returns to the state pushed last. `event_end`: where the event the
  // caller hands out next ends; when that event ends the document's root
  // node, it is recorded (see `last_event_end_`).
  void pop_state(const Position& event_end);
  Span take_pending_empty_span(const char* state_text);

  static Event empty_scalar(const Span& span);
  static Event empty_scalar_at(const Position& p) { return empty_scalar(Span::at(p)); }

  // --- stream and documents (parser_document.cc)
  Result stream_begin_step();
  Result begin_document(bool bare_allowed);
  Result comments_after_document_end();
  Result begin_marked_document();
  Status apply_directives(std::optional<YamlVersion>& version, bool resumed,
                          std::set<std::string, std::less<>>& declared_handles);
  Result document_body_step();
  Result document_finish_step();
  Position fallback_position();

  // --- nodes (parser_node.cc)
  Result read_node_event(bool block, bool bare_sequence_allowed);
  // The node event of the peeked front token, taking `props`; the scalar
  // one also consumes the token (the caller moves on to the next state).
  Result node_event(EventKind kind, NodeProperties& props);
  // `key_column`, when given: the scalar is a block-mapping key standing in
  // that column.
  Result scalar_event(NodeProperties& props, std::optional<uint64_t> key_column = std::nullopt);
  // Where an entry's node begins: true when it is a scalar without
  // properties, the commonest node of all, which the entry's step then
  // takes itself instead of entering the node state.
  bool front_is_scalar_without_properties() {
    return token_kind() == TokenKind::Scalar && !saved_properties_.any();
  }
  // Whether the token behind the peeked front one is ready to leave and is
  // a scalar, with no properties waiting: the node after an indicator in
  // most entries, which the indicator's step then takes at once.
  bool next_is_ready_scalar_without_properties() {
    return scanner_.ready_token_count() >= 2 &&
           scanner_.token_at(1).kind == TokenKind::Scalar && !saved_properties_.any();
  }
  // The key scalar event of the peeked front Key that carries its scalar
  // (see Token); the token stays, as the Value token it stood for too.
  // `key_column`: that of a block mapping's key; none in a flow mapping.
  Result carried_key_event(OptionalU64 key_column);
  Result open_bare_sequence(NodeProperties props);
  Expected<uint64_t> register_anchor_id(std::string_view name, const Span& anchor_span);
  Status resolve_tag_handle(const Token& tag, NodeTagPtr& out) const;
  Status read_anchor(NodeProperties& props);
  Status read_tag(NodeProperties& props);

  // --- block collections (parser_block.cc)
  // Each step's commonest case is taken in the step; the rest of it goes
  // out of line (so the step keeps a small frame).
  Result block_sequence_item_step();
  [[gnu::noinline]] Result block_sequence_entry_step();
  Result block_sequence_item_node_step(const TokenSpan& entry_span);
  Result bare_sequence_item_step();
  Result bare_sequence_item_node_step(const Span& entry_span);
  Result block_mapping_key_step();
  [[gnu::noinline]] Result block_mapping_other_key_step();
  Result block_mapping_key_node_step();
  Result block_mapping_value_step();
  [[gnu::noinline]] Result block_mapping_value_indicator_step();
  Result block_mapping_value_node_step(const TokenSpan& value_span);

  // --- flow collections (parser_flow.cc)
  Result flow_sequence_item_step(bool first);
  Result flow_pair_key_step();
  Result flow_pair_value_step();
  Result flow_pair_value_node_step();
  Result flow_pair_end_step();
  Result flow_mapping_key_step(bool first);
  Result flow_mapping_key_node_step();
  Result flow_mapping_value_step();
  // The comments after a flow mapping's ':', handed out before its value.
  [[gnu::noinline]] Result flow_mapping_value_comments_step(const Span& value_span);
  Result flow_mapping_value_node_step(const Span& value_span);
  Result flow_mapping_empty_value_step();
  Result flow_node_step(ParserState return_state);

  // --- comments (parser_comment.cc)
  // Whether the peeked front token is a comment.
  bool front_is_comment() { return token_kind() == TokenKind::Comment; }
  // Turns the peeked front Comment token into its event, settling its
  // placement by the token after it.
  Event comment_event();
  Status collect_comment_run(CommentRun& run);
  // After an indicator whose entry may be empty: hands out the run and the
  // entry's empty scalar in order when the token after the comments ends
  // the entry (`ends_entry`), else parks `indicator_span` and continues in
  // `node_state` after the comments.
  Result hand_out_comment_run(CommentRun& run, const Span& indicator_span,
                              bool (*ends_entry)(TokenKind), ParserState empty_state,
                              ParserState node_state);
  Event order_comments_with_event(CommentRun& run, Event event);
  Event order_comments_with_event_pair(CommentRun& run, Event first, Event second);

  Scanner<Input> scanner_;
  ParserState state_ = ParserState::StreamBegin;
  InlineStack<ParserState, 32> state_stack_;
  bool have_token_ = false;  // the front token has been peeked

  std::vector<Event> pending_events_;
  size_t pending_head_ = 0;
  OptionalU64 pending_key_column_ = std::nullopt;
  // Where the event handed out last ended, as far as the place of an
  // event that stands for nothing written needs it: the node of an empty
  // document (after its "---" or the comments behind it) and the end of a
  // document without "...". So it is recorded only for the events that
  // can come right before those two: a marked document's start, the event
  // that ends the document's root node (see `pop_state`), and the events
  // a pull takes the long way (comments among them), not on every pull.
  Position last_event_end_;
  std::optional<Span> pending_empty_scalar_span_;
  NodeProperties saved_properties_;

  std::map<std::string, uint64_t, std::less<>> anchor_ids_;
  // By id - first_named_id_; never moves a name. Made at the first anchor:
  // an empty deque allocates, and most short texts have no anchors.
  std::unique_ptr<std::deque<std::string>> anchor_names_;
  uint64_t first_named_id_ = 1;           // moves on at each document over a stream
  uint64_t next_anchor_id_ = 1;

  std::map<std::string, std::string, std::less<>> tag_handles_;
  std::set<std::string, std::less<>> parked_handles_;
  std::optional<YamlVersion> parked_version_;
  bool resume_directives_ = false;
};

// The node and scalar events are built on every step that meets a node, so
// they are defined here, where each step's file can inline them.
template <class Input>
[[gnu::always_inline]] inline Expected<Event> Parser<Input>::node_event(EventKind kind,
                                                                      NodeProperties& props) {
  Result result(std::in_place, kind, token().span);
  // Properties are cleared whole once used, so a node without an anchor
  // or tag has none of their positions either.
  if (props.any()) {
    Event& event = *result;
    event.anchor_id = props.anchor_id;
    event.tag = std::move(props.tag);
  }
  return result;
}

template <class Input>
[[gnu::always_inline]] inline Expected<Event> Parser<Input>::scalar_event(
    NodeProperties& props, std::optional<uint64_t> key_column) {
  Token& scalar = scanner_.front_token();
  Result result(std::in_place, EventKind::Scalar, scalar.span, std::move(scalar.text));
  Event& event = *result;
  if (props.any()) {
    event.anchor_id = props.anchor_id;
    event.tag = std::move(props.tag);
  }
  event.style = scalar.style;
  event.chomping = scalar.chomping;
  if (scalar.details) {
    event.span.key_column = scalar.details->content_indent;
    event.details.reset(scalar.details.release());
  }
  if (key_column) event.span.key_column = key_column;
  skip_token();
  return result;
}

template <class Input>
[[gnu::always_inline]] inline Expected<Event> Parser<Input>::carried_key_event(
    OptionalU64 key_column) {
  Token& key = scanner_.front_token();
  Result result(std::in_place, EventKind::Scalar, key.span, std::move(key.text));
  Event& event = *result;
  if (saved_properties_.any()) {
    event.anchor_id = saved_properties_.anchor_id;
    event.tag = std::move(saved_properties_.tag);
  }
  event.style = key.style;
  event.span.key_column = key_column;
  key.become_carried_value();
  return result;
}

using TextParser = Parser<TextInput>;
using StreamParser = Parser<StreamInput>;

// Ends the process with `text`: a check that no input can reach failed.
[[noreturn]] void parser_internal_error(const char* text);

}  // namespace kerval

#endif  // VESK_KERVAL_PARSER_H_
