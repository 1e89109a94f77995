// The YAML scanner: characters in, positioned tokens out.
//
// The scanner produces tokens only as far as the parser needs them. Block
// structure has no brackets in YAML and a plain key is only known to be a
// key once its ':' arrives, so tokens can be decided after they are
// scanned: a possible key keeps its tokens in the queue until its ':' comes
// (then a Key token, and a BlockMappingStart when a mapping opens, is
// inserted in front of it) or until it can no longer be a key.
//
// The scanner is a template over its input (TextInput or StreamInput, see
// input.h and stream_input.h); the member definitions live in one file per
// concern and are instantiated there for both inputs.
//
// Failures are sticky: once `fetch_more_tokens` fails, the tokens queued
// before the failure can still be taken, and every later call returns the
// same failure. The scanner never resumes after one.
#ifndef VESK_KERVAL_SCANNER_H_
#define VESK_KERVAL_SCANNER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "kerval/inline_stack.h"
#include "kerval/input.h"
#include "kerval/parse_failure.h"
#include "kerval/position.h"
#include "kerval/status.h"
#include "kerval/text_arena.h"
#include "kerval/stream_input.h"
#include "kerval/token.h"
#include "kerval/token_queue.h"

namespace kerval {

// A place where a simple (implicit) key may have begun, one per context.
struct SimpleKey {
  Position position{std::nullopt, 0, 0, 0};
  uint64_t token_number = 0;  // the number its first token has or will have
  bool possible = false;
  bool required = false;  // at the indentation of an open block collection
};

// One open block collection, or a one-column raise of the indentation that
// opened none (made after an indicator so that what follows counts as
// deeper than the collection the indicator belongs to).
struct IndentEntry {
  int64_t indent;  // the scanner's indent before this entry was pushed
  bool block_opened;
};

struct OpenBracket {
  Position position;
  char32_t bracket;  // '[' or '{'
};

// Whether a single-pair mapping (‹[a: b]›) is open in the current entry of
// a flow sequence, and at which flow level it was opened.
struct ImplicitPairState {
  enum State : uint8_t { Possible = 0, Inside = 1 };
  State pair_state = Possible;
  uint8_t level = 0;
};

// The unread bytes at hand: the rest of a whole text, or the streaming
// input's window, beyond which the stream may go on. The scanner's one-step
// reads treat the end of these bytes as undecided and leave the case to its
// general loop.
inline std::string_view bytes_at_hand(const TextInput& input) { return input.rest(); }
inline std::string_view bytes_at_hand(const StreamInput& input) { return input.window(); }

// Words parted by spaces within the line belong to a one-line plain
// scalar whose first run ends at `end` of `input`'s rest: moves `end` (and
// `chars`, `next`) over them. Spaces before ':' and a blank (or a flow
// indicator) end the scalar there, the cursor (`next`) on the indicator.
// False when something else follows spaces (a comment, a tab, the end of
// the line or of the bytes at hand): the general loop takes the scalar.
// Out of line (plain_scalar.cc): most scalars have no inner spaces.
[[gnu::noinline]] bool extend_plain_over_inner_spaces(const TextInput& input, bool flow,
                                                      size_t& end, uint64_t& chars, size_t& next);

template <class Input>
class TextRun;

// The scanner's stacks (one entry per open collection or flow level), with
// room for ordinary nesting inside the scanner.
inline constexpr size_t kStackRoom = 16;
template <class T>
using ScanStack = InlineStack<T, kStackRoom>;

// The most lines of block context (`key: value` lines of a mapping, `- `
// entries of a sequence, and over a whole text own-line comments) read in
// one pass: enough to save most round trips through the parser, few
// enough to keep the token queue short. Over a streaming input only what
// its window holds is read this way.
inline constexpr int kBlockLinesPerPass = 8;
// The most tokens queued before such a pass reads another line. One token
// pass can start several line passes one after another (a value read in
// one pass reads the lines after it too), and without a bound their
// tokens pile up: the queue's slots, which each parse builds and destroys,
// would outnumber what the round trips saved.
inline constexpr size_t kTokensBeforeLines = 40;
// The same for the scalars and indicators of one line of a flow collection.
inline constexpr int kFlowScalarsPerPass = 16;

template <class Input>
class Scanner {
 public:
  // `comment_events` says whether comments are reported as Comment tokens
  // placed among the others. Off, comments are passed as blanks are, with
  // the same checks, so a text gives the same other tokens, or the same
  // failure, either way; a reader that drops comments does not pay for
  // them. A text without '#' needs no comment events (see
  // `text_may_hold_comments`).
  Scanner(Input input, bool comment_events);

  static bool text_may_hold_comments(std::string_view text) {
    return text.find('#') != std::string_view::npos;
  }

  // Produces tokens until the front of the queue may be handed out. On
  // success the queue holds at least one token. A failure is returned now
  // and by every later call.
  Status fetch_more_tokens();

  // Marks the front token ready when that needs no scanning: it is queued,
  // the possible keys were checked at the cursor, and it may leave. True
  // when the front token is ready. Cheap, so callers try it first.
  bool ready_front_token_in_place() {
    if (ready_tokens_ != 0) return true;
    if (failure_ || tokens_.empty() || keys_checked_at_ != position_.char_index) return false;
    ready_tokens_ = tokens_free_to_leave();
    return ready_tokens_ != 0;
  }

  // The queue. Tokens leave from the front, numbered in leaving order.
  bool tokens_ready() const { return ready_tokens_ != 0; }
  size_t ready_token_count() const { return ready_tokens_; }
  size_t queue_length() const { return tokens_.size(); }
  Token& front_token() { return tokens_.front(); }
  const Token& token_at(size_t i) const { return tokens_[i]; }
  // Hands out the front token; a Key carrying its scalar comes out as its
  // three tokens, one per call (the parser takes such a Key apart itself).
  Token dequeue_token();
  // Removes the front token without handing it out (as `dequeue_token`
  // does otherwise), for a caller that has already taken what it needs.
  void drop_front_token() {
    tokens_.drop_front();
    ++tokens_taken_;
    if (ready_tokens_ != 0) --ready_tokens_;
  }
  uint64_t tokens_taken() const { return tokens_taken_; }
  // StreamEnd is the last token ever queued: once it is queued, an empty
  // queue means it has been taken. (Told so, the steps that take a token
  // need not look at its kind.)
  bool stream_end_taken() const { return stream_end_queued_ && tokens_.empty(); }
  bool comment_events() const { return comment_events_; }
  // Cleared: Comment tokens carry no text, and a stream's comment lines are
  // moved over in constant memory, however long (for a reader that drops
  // comments).
  void set_keep_comment_texts(bool keep) { keep_comment_texts_ = keep; }
  bool failed() const { return failure_.has_value(); }

  // Pulls one token: the front token when it is ready, else after
  // `fetch_more_tokens`. After a failure the tokens already queued come out
  // first, then the failure, again on every call.
  Expected<Token> next_token();

  const Position& position() const { return position_; }
  Input& input() { return input_; }
  const Input& input() const { return input_; }

 private:
  struct BlankFlags {
    bool saw_tab = false;
    bool saw_space = false;
  };

  // How many tokens at the front of the queue may leave, the possible keys
  // being up to date. A token waits while a possible key starts with it or
  // before it: a Key token may still have to go in front of the key's first
  // token. Every token before the first such key may leave, and stays free
  // to leave until the scanner reads on (nothing else changes the keys or
  // the queue), so one look settles a whole run of tokens instead of one
  // look per token. A comment never becomes part of a key, so it may always
  // leave; so may a key's first token behind which a document marker was
  // queued (the key can no longer be one). Out of line: the parser's every
  // look at the front token may come here, and one copy of the loop per
  // look made the parser's steps large.
  [[gnu::noinline]] size_t tokens_free_to_leave() const {
    uint64_t first_key = ~uint64_t{0};
    for (const SimpleKey& key : simple_keys_) {
      if (key.possible && key.token_number >= tokens_taken_ && key.token_number < first_key) {
        first_key = key.token_number;
      }
    }
    if (first_key - tokens_taken_ >= tokens_.size()) return tokens_.size();
    if (first_key != tokens_taken_) return static_cast<size_t>(first_key - tokens_taken_);
    if (tokens_.front().kind == TokenKind::Comment) return 1;
    const TokenKind last = tokens_.back().kind;
    return last == TokenKind::DocumentStart || last == TokenKind::DocumentEnd ? 1 : 0;
  }

  // --- token loop and queue (scanner.cc)
  // The sticky failure: given again on a later call, and kept when first
  // met. Cold, out of the token loop.
  [[gnu::cold]] Status repeat_failure() const;
  [[gnu::cold]] Status keep_failure(Status failed);
  Status production_pass();
  void fetch_stream_start();
  Status dispatch(char32_t c, char32_t n);
  void queue_token(Token t) { tokens_.push_back(std::move(t)); }
  void insert_token_at(size_t index, Token t);
  void split_carried_key();
  // Queues a fresh token at the back, or so that it gets queue index
  // `index`, and returns it for its payload to be filled in.
  // Always inline: it runs for nearly every token, and a call costs about
  // as much as the token's own stores.
  [[gnu::always_inline]] Token& new_token(TokenKind kind, const Position& start,
                                          const Position& end) {
    return tokens_.emplace(tokens_.size(), kind, start, end);
  }
  [[gnu::always_inline]] Token& new_token_at(size_t index, TokenKind kind, const Position& start,
                                             const Position& end) {
    return tokens_.emplace(index, kind, start, end);
  }
  // Turns the one-line plain scalar queued at `at`, a block key whose ':'
  // stands at `colon` on the scalar's line, into a Key token that carries
  // it (see Token): no Key goes in front of it and no Value after it.
  [[gnu::always_inline]] void make_key_carry_scalar(size_t at, const Position& colon) {
    Token& t = tokens_[at];
    t.kind = TokenKind::Key;
    t.carries_scalar = true;
    t.colon_gap = static_cast<uint16_t>(colon.char_index - t.span.end.char_index);
  }
  [[gnu::always_inline]] void queue_mark(TokenKind kind, const Position& p) {
    new_token(kind, p, p);
  }
  ParseFailure fail(ParseFailureKind kind) const { return ParseFailure(kind, position_); }

  // --- cursor steps
  void skip_blank() {
    input_.advance();
    ++position_.char_index;
    ++position_.column;
    position_.byte_offset = input_.consumed_bytes();
  }
  void skip_non_blank() {
    skip_blank();
    line_break_seen_ = false;
  }
  void skip_line_break();
  void read_line_break();
  // Consumes one character as a line break, wherever it stands.
  void move_to_next_line();
  void move_by_chars(uint64_t chars) {
    position_.char_index += chars;
    position_.column += chars;
    position_.byte_offset = input_.consumed_bytes();
  }
  // Where the next line begins after a one-line plain scalar whose text
  // ends at `at` of `rest`, on a line feed: the next line's first
  // character, when that is printable ASCII (the blank skip after the break
  // has nothing to look at) and stands left of `limit` (else the scalar
  // could go on there), or over a whole text its end, when only spaces
  // follow the line feed (the last line of most files). Zero otherwise, the
  // scalar being left to the general loop (a stream's window may end
  // before its text does).
  static size_t line_after_plain_scalar(std::string_view rest, size_t at, int64_t limit) {
    if (at >= rest.size() || rest[at] != '\n') return 0;
    size_t q = at + 1;
    while (q < rest.size() && rest[q] == ' ') ++q;
    if (q == rest.size()) return Input::kLendsText ? q : 0;
    const auto d = static_cast<unsigned char>(rest[q]);
    if (d <= ' ' || d >= 0x7F) return 0;
    if (static_cast<int64_t>(q - at - 1) >= limit) return 0;
    return q;
  }
  // Moves over a line feed and the `indentation` spaces after it in one
  // step, for the one-pass reads that have seen both in the text: what the
  // line break and the blank skip after it would do, nothing on the way
  // being able to fail.
  void skip_line_feed_and_indentation(uint64_t indentation) {
    input_.skip_bytes(1 + indentation);
    position_.char_index += 1 + indentation;
    ++position_.line;
    position_.column = indentation;
    position_.byte_offset = input_.consumed_bytes();
    line_break_seen_ = true;
    simple_key_allowed_ = true;
  }
  char32_t peek() const { return input_.peek(); }
  char32_t peek_at(uint64_t k) const { return input_.peek_at(k); }
  bool at_document_marker() { return input_.is_document_marker(); }
  bool at_document_marker_in_column0() { return position_.column == 0 && at_document_marker(); }
  bool in_flow() const { return flow_level_ > 0; }

  // --- indentation and simple keys (indentation.cc)
  // Opens a block collection at `column` when it stands right of the open
  // one. A block collection's indentation is spaces: one that opens on a
  // line whose indentation holds a tab ("\tkey: x", "a:\n  \tb: 1") is
  // refused, as other YAML readers refuse it.
  Status open_block_indent(int64_t column, std::optional<uint64_t> number, TokenKind kind,
                           const Position& p);
  // Closes the block collections indented deeper than `column`.
  void close_block_indents(int64_t column) {
    if (!in_flow() && indent_ > column) close_deeper_block_indents(column);
  }
  void close_deeper_block_indents(int64_t column);
  // The three below run for nearly every token, so they are inline.
  void indent_one_column() {
    if (in_flow() || indents_.empty() || !indents_.back().block_opened) return;
    indents_.push_back(IndentEntry{indent_, false});
    ++indent_;
  }
  void unroll_non_block_indents() {
    while (!indents_.empty() && !indents_.back().block_opened) {
      indent_ = indents_.back().indent;
      indents_.pop_back();
    }
  }
  void save_simple_key() {
    if (!simple_key_allowed_) return;
    const bool required = !in_flow() && indent_ == static_cast<int64_t>(position_.column) &&
                          !indents_.empty() && indents_.back().block_opened;
    // Field by field: a whole SimpleKey built on the stack and copied in
    // makes the processor read back its freshly stored flags as part of a
    // wider load, which stalls.
    SimpleKey& key = simple_keys_.back();
    key.position = position_;
    key.token_number = tokens_taken_ + tokens_.size();
    key.possible = true;
    key.required = required;
  }
  // Inline: every flow indicator drops the possible key of its level,
  // which is never required there.
  Status remove_simple_key() {
    SimpleKey& key = simple_keys_.back();
    if (key.possible && key.required) [[unlikely]] return required_key_failure(key);
    key.possible = false;
    return {};
  }
  [[gnu::cold]] Status required_key_failure(const SimpleKey& key) const;
  // Drops the possible keys that can no longer be keys: their line is over
  // (block context) or they lie too far back. Nothing changes while the
  // cursor stands still, so a second call at the same place does nothing.
  Status stale_simple_keys() {
    if (position_.char_index == keys_checked_at_) return {};
    keys_checked_at_ = position_.char_index;
    for (const SimpleKey& key : simple_keys_) {
      if (key.possible) return drop_stale_simple_keys();
    }
    return {};
  }
  Status drop_stale_simple_keys();
  Status take_value_indicator();
  Status take_flow_value_indicator();
  Status take_block_entry();
  Status take_key_indicator();

  // --- flow indicators (flow.cc)
  Status open_flow_collection(TokenKind kind);
  // `blanks_after`: how many blanks (spaces and tabs) follow the indicator
  // with no comment after them, when the caller has looked already
  // (kBlanksUnknown: the blanks and a comment are skipped as anywhere).
  static constexpr size_t kBlanksUnknown = ~size_t{0};
  Status close_flow_collection(TokenKind kind, char32_t open_bracket, char32_t close_bracket,
                               size_t blanks_after = kBlanksUnknown);
  Status take_flow_entry(size_t blanks_after = kBlanksUnknown);
  Status skip_blanks_after_flow_indicator(size_t blanks_after) {
    if (blanks_after == kBlanksUnknown) return skip_blanks_before_comment(true);
    input_.skip_bytes(blanks_after);
    move_by_chars(blanks_after);
    return {};
  }
  void close_implicit_flow_mapping(const Position& p, uint8_t level);

  // --- scalars (plain_scalar.cc, quoted_scalar.cc, block_scalar.cc)
  // Inline in the token pass: the possible key, and over a whole text the
  // one-step read of a one-line scalar; the general loop over lines is out
  // of line.
  [[gnu::always_inline]] Status read_plain_scalar() {
    save_simple_key();
    simple_key_allowed_ = false;
    const size_t insert_at = tokens_.size();
    unroll_non_block_indents();
    const int64_t limit = indent_ + 1;
    if (in_flow() && static_cast<int64_t>(position_.column) < limit) {
      return fail(ParseFailureKind::FlowBadIndentation);
    }
    if constexpr (Input::kLendsText) {
      if (read_one_line_plain_scalar(limit, insert_at)) return take_key_colon_now(insert_at);
    } else {
      if (read_one_line_plain_scalar_in_window(limit, insert_at)) {
        return take_key_colon_now(insert_at);
      }
    }
    return read_plain_scalar_lines(limit, insert_at);
  }
  Status read_plain_scalar_lines(int64_t limit, size_t insert_at);
  bool read_one_line_plain_scalar(int64_t limit, size_t insert_at, bool line_must_end = false);
  void queue_one_line_plain_scalar(std::string_view rest, size_t end, uint64_t chars, size_t next,
                                   bool line_ends, size_t insert_at);
  // The same over the streaming input's window (stream_plain_scalar.cc).
  bool read_one_line_plain_scalar_in_window(int64_t limit, size_t insert_at,
                                            bool line_must_end = false);
  [[gnu::noinline]] bool read_plain_scalar_before_comment(size_t insert_at, size_t bytes,
                                                          uint64_t chars);
  Status take_key_colon_now(size_t scalar_index);
  void take_flow_indicator_now(size_t scalar_index);
  bool carry_flow_key_now(size_t scalar_index);
  bool read_flow_scalar_now(size_t& scalar_index);
  bool read_flow_quoted_scalar_now(std::string_view rest, size_t spaces, size_t& scalar_index);
  void queue_measured_quoted_scalar(std::string_view from_quote, const TextInput::Run& run);
  bool take_next_key_colon_now();
  bool take_next_key_line_now();
  void read_key_run_now(size_t at, std::string_view line, size_t bytes, uint64_t chars);
  void take_key_line_colon(size_t at, bool required);
  bool read_entry_scalar_now();
  bool read_first_key_now(std::string_view rest);
  bool take_next_entry_line_now();
  bool take_comment_line_now();
  bool take_trailing_comment_now();
  // After a line read in one pass, the next lines of block context, a few
  // at most, each taken by the first of the four above that takes it (a
  // line's trailing comment counting as a line).
  // The reads it makes may come back here: only the outermost call reads,
  // and only while the queue is short of kTokensBeforeLines. Inline, the
  // test of whether to read at all: most calls come from the reads of a
  // pass, which may not start one.
  void take_next_lines_now() {
    if (!taking_lines_ && tokens_.size() < kTokensBeforeLines) take_lines_pass();
  }
  void take_lines_pass();
  bool read_plain_value_now();
  bool read_comment_line_now();
  // `only_up_to_indent`: and only when a token, not a comment, follows at
  // most at the open block collection's indentation.
  bool skip_plain_indentation_now(bool only_up_to_indent);
  Status read_quoted_scalar(bool single);
  void read_quoted_value_now();
  void read_flow_value_now();
  void read_first_flow_entry_now();
  Status read_block_scalar(bool literal);
  // After the indicator at `mark`: the commonest block scalar in one pass
  // (a header of at most a chomping indicator, then lines of printable
  // ASCII at one indentation, none empty or starting with a blank, ended
  // by a less indented line or the end of the text), when the bytes at
  // hand hold all of it. False, with nothing moved, for any other scalar.
  bool read_simple_block_scalar_now(bool literal, const Position& mark);
  void read_block_scalar_indent(uint64_t block_indent, std::string& breaks);

  // --- directives, tags, anchors, aliases (properties.cc)
  Status read_directive();
  Expected<uint32_t> read_version_number(const Position& mark);
  Status read_tag_prefix(const Position& mark, ScanText& out);
  Status read_tag_handle(bool directive, const Position& mark, ScanText& out);
  Status read_tag_uri(std::string_view head, const Position& mark, ScanText& out);
  Expected<char32_t> decode_uri_escapes(const Position& mark);
  // Takes one character accepted by `accepts`, or one %-escape, into `run`;
  // false when the next character is neither.
  Expected<bool> take_uri_char(TextRun<Input>& run, const Position& mark,
                               bool (*accepts)(char32_t));
  Status read_tag();
  Status read_anchor_or_alias(bool alias);

  // --- whitespace, comments, document markers, stream end (whitespace.cc)
  // Sets `after_comment` when it stopped right after a comment. (A Status
  // and a flag, not an Expected<bool>: this runs before every token, and a
  // Status comes back in a register.)
  Status skip_between_tokens(bool& after_comment);
  // Moves to the next token when nothing lies before it but spaces within
  // the line, so `skip_between_tokens` has nothing to skip or check. Most
  // tokens follow a scalar that took the blanks and line breaks after it,
  // or a ": " or ", ". False otherwise: without moving over a whole text;
  // the streaming input has moved over the spaces (which the skip would
  // pass all the same).
  bool at_token_start() {
    if (after_key_comment_ || plain_comment_mark_) return false;
    if constexpr (Input::kLendsText) {
      const std::string_view rest = input_.rest();
      size_t spaces = 0;
      while (spaces < rest.size() && rest[spaces] == ' ') ++spaces;
      if (spaces == rest.size()) return false;
      const auto c = static_cast<unsigned char>(rest[spaces]);
      if (c == '\t' || is_break(c) || c == '#' || c >= 0x80) return false;
      input_.skip_bytes(spaces);
      move_by_chars(spaces);
      return true;
    } else {
      move_by_chars(input_.skip_spaces());
      if (input_.is_exhausted()) return false;
      const char32_t c = peek();
      return !(c == '\t' || is_break(c) || c == '#' || c == kBom);
    }
  }
  bool skip_line_end_now();
  // Reads the comment at the cursor into a Comment token, or passes it
  // when there are no comment events.
  Status read_comment();
  Status skip_comment();
  Status skip_blanks_before_comment(bool tabs, BlankFlags* flags = nullptr);
  Status take_document_indicator(TokenKind kind);
  Status take_stream_end();

  Input input_;
  Position position_;
  bool line_break_seen_ = true;
  // The line whose indentation (the blanks before its first token) last
  // held a tab.
  uint64_t tab_indented_line_ = 0;

  TokenQueue tokens_;
  uint64_t tokens_taken_ = 0;
  bool stream_started_ = false;
  bool stream_end_queued_ = false;
  // The front tokens known free to leave (see `tokens_free_to_leave`).
  size_t ready_tokens_ = 0;
  bool bom_allowed_ = true;
  std::optional<ParseFailure> failure_;

  ScanStack<SimpleKey> simple_keys_;
  uint64_t keys_checked_at_ = ~uint64_t{0};  // char index of the last stale check
  ScanStack<IndentEntry> indents_;
  int64_t indent_ = -1;
  bool simple_key_allowed_ = true;
  bool after_key_comment_ = false;
  bool taking_lines_ = false;  // take_next_lines_now is reading lines

  uint8_t flow_level_ = 0;
  ScanStack<OpenBracket> bracket_stack_;
  ScanStack<ImplicitPairState> implicit_pair_stack_;
  ScanStack<uint8_t> mapping_started_stack_;
  uint64_t adjacent_value_at_ = 0;

  // An owned text: short ones are cut from texts_, long ones keep their
  // string.
  ScanText own(std::string s) {
    if (s.size() <= TextArena::kMostArenaText) return texts_.copy(s);
    return ScanText::owned(std::move(s));
  }
  // The same for a text built in one of the scratch strings below: a short
  // one is copied and the string keeps its room for the next text, so
  // texts past the string's inline size cost no allocation each.
  ScanText own_scratch(std::string& s) {
    if (s.size() <= TextArena::kMostArenaText) return texts_.copy(s);
    return ScanText::owned(std::move(s));
  }

  std::string scratch_first_break_;
  std::string scratch_extra_breaks_;
  std::string scratch_blanks_;
  // Where owned texts are built, one per kind of text: a comment may be
  // read while a scalar's text is being built.
  std::string scratch_plain_;
  std::string scratch_quoted_;
  std::string scratch_comment_;
  std::string scratch_block_;
  TextArena texts_;  // owned texts that are short
  std::optional<Position> plain_comment_mark_;

  bool comment_events_;
  bool keep_comment_texts_ = true;
};

using TextScanner = Scanner<TextInput>;
using StreamScanner = Scanner<StreamInput>;

}  // namespace kerval

#endif  // VESK_KERVAL_SCANNER_H_
