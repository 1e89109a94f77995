// Tokens: the positioned pieces of YAML syntax the scanner hands the parser.
#ifndef VESK_KERVAL_TOKEN_H_
#define VESK_KERVAL_TOKEN_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kerval/position.h"
#include "kerval/text_block.h"

namespace kerval {

// A token's text: either borrowed (a stretch of the whole input text, which
// outlives the parser and everything made from it) or owned. Scalars that
// need no folding, escapes or doubled quotes stay borrowed; the first change
// copies the text once. A streaming input never lends, so there every text
// is owned. Owned characters live in a TextBlock (text_block.h), which may
// hold the texts of other tokens too; moving a text moves a view and a
// pointer, and the view stays valid.
class ScanText {
 public:
  ScanText() = default;
  ScanText(ScanText&& other) noexcept
      : view_(other.view_), owner_(std::exchange(other.owner_, nullptr)) {}
  ScanText& operator=(ScanText&& other) noexcept {
    if (this != &other) {
      if (owner_ != nullptr) owner_->release();
      view_ = other.view_;
      owner_ = std::exchange(other.owner_, nullptr);
    }
    return *this;
  }
  ~ScanText() {
    if (owner_ != nullptr) owner_->release();
  }

  static ScanText borrowed(std::string_view s) {
    ScanText t;
    t.view_ = s;
    return t;
  }
  // The string's characters stay where they are: no copy.
  static ScanText owned(std::string s) {
    ScanText t;
    t.owner_ = TextBlock::with_string(std::move(s));
    t.view_ = t.owner_->string();
    return t;
  }
  // An owned copy of `s` in a block of its own.
  static ScanText copied(std::string_view s);
  // `s`, which lies in `block`, taking a reference to the block.
  static ScanText in_block(TextBlock* block, std::string_view s) {
    block->retain();
    return adopting(block, s);
  }
  // `s`, which lies in `block`, taking over a reference to the block that
  // the caller holds.
  static ScanText adopting(TextBlock* block, std::string_view s) {
    ScanText t;
    t.owner_ = block;
    t.view_ = s;
    return t;
  }

  std::string_view view() const { return view_; }
  bool is_borrowed() const { return owner_ == nullptr; }
  bool empty() const { return view_.empty(); }
  void clear() {
    view_ = {};
    if (owner_ != nullptr) std::exchange(owner_, nullptr)->release();
  }

  // The characters as an owned string.
  std::string take() && {
    std::string out(view_);
    clear();
    return out;
  }

 private:
  std::string_view view_;
  TextBlock* owner_ = nullptr;
};

enum class TokenKind : uint8_t {
  StreamStart = 0,
  StreamEnd = 1,
  VersionDirective = 2,
  TagDirective = 3,
  DocumentStart = 4,
  DocumentEnd = 5,
  BlockSequenceStart = 6,
  BlockMappingStart = 7,
  BlockEnd = 8,
  FlowSequenceStart = 9,
  FlowSequenceEnd = 10,
  FlowMappingStart = 11,
  FlowMappingEnd = 12,
  BlockEntry = 13,
  FlowEntry = 14,
  Key = 15,
  Value = 16,
  Alias = 17,
  Anchor = 18,
  Tag = 19,
  Scalar = 20,
  Comment = 21,
  ReservedDirective = 22,
};

std::string_view token_kind_name(TokenKind kind);

enum class ScalarStyle : uint8_t {
  Plain = 0,
  SingleQuoted = 1,
  DoubleQuoted = 2,
  Literal = 3,
  Folded = 4,
};

// How a block scalar treats its final line breaks ('-', none, '+').
enum class Chomping : uint8_t { Strip = 0, Clip = 1, Keep = 2 };

// Where a comment stands. The scanner decides only Trailing (something else
// was on its line before it) or Detached (it stands on its own line); the
// parser refines own-line comments into Leading, Detached or StreamTail by
// what follows them.
enum class CommentPlacement : uint8_t {
  Leading = 0,
  Trailing = 1,
  Detached = 2,
  StreamTail = 3,
};

// Where a token begins and ends. Tokens carry no more than that; node
// events add the extras of Span.
struct TokenSpan {
  Position start;
  Position end;

  TokenSpan() = default;
  TokenSpan(const Position& s, const Position& e) : start(s), end(e) {}
  TokenSpan(const Span& s) : start(s.start), end(s.end) {}
  operator Span() const { return Span::between(start, end); }
};

// The payload parts that only a few kinds of token have, kept out of line
// so that the tokens every document is made of stay small and cheap to
// move through the queue.
struct TokenDetails {
  ScanText text2;  // Tag: the suffix; TagDirective: the prefix
  uint32_t major = 0;  // VersionDirective
  uint32_t minor = 0;
  std::vector<std::string> parameters;  // ReservedDirective
  std::optional<Position> block_indicator;  // block scalar: its '|' or '>'
  std::optional<uint64_t> content_indent;   // block scalar with visible content
};

// One token. Which payload fields mean something depends on `kind`:
//   Scalar             style, text = value; block scalars also chomping,
//                      block_indicator() and content_indent()
//   Comment            text, placement
//   Alias, Anchor      text = name
//   Tag                text = handle, suffix()
//   TagDirective       text = handle, prefix()
//   VersionDirective   major(), minor()
//   ReservedDirective  text = name, parameters()
//   Key                nothing, unless it carries its scalar (below)
//
// A Key may carry the key itself: the commonest block key, a plain scalar
// on one line with its ':' on the same line, is queued as one token
// instead of three (Key, Scalar, Value), which is most of the cost of a
// `key: value` line. Such a Key has the scalar's span, text and style,
// and its ':' stands `colon_gap` characters after the scalar's end. The
// parser takes the scalar from it and leaves the slot as the Value token;
// the scanner's own `dequeue_token` hands it out as the three tokens.
struct Token {
  TokenSpan span;
  ScanText text;
  std::unique_ptr<TokenDetails> details;
  TokenKind kind = TokenKind::StreamStart;
  ScalarStyle style = ScalarStyle::Plain;
  CommentPlacement placement = CommentPlacement::Trailing;
  Chomping chomping = Chomping::Clip;
  bool carries_scalar = false;  // Key: see above
  uint16_t colon_gap = 0;       // Key carrying its scalar: see above

  Token() = default;
  Token(TokenKind k, const Span& s) : span(s), kind(k) {}
  Token(TokenKind k, const Position& start, const Position& end) : span(start, end), kind(k) {}

  // Makes this a fresh token of `kind`, as if newly constructed: the token
  // queue reuses its slots instead of moving new tokens in. Always inline:
  // it is most of the cost of queueing a token.
  [[gnu::always_inline]] void reset(TokenKind k, const Position& start, const Position& end) {
    span.start = start;
    span.end = end;
    text.clear();
    details.reset();
    kind = k;
    style = ScalarStyle::Plain;
    placement = CommentPlacement::Trailing;
    chomping = Chomping::Clip;
    carries_scalar = false;
  }

  // Where the ':' of a Key carrying its scalar stands: on the scalar's
  // line, `colon_gap` characters (blanks, one byte each) past its end.
  Position colon_position() const {
    Position p = span.end;
    p.column += colon_gap;
    p.char_index += colon_gap;
    if (p.byte_offset) p.byte_offset = *p.byte_offset + colon_gap;
    return p;
  }

  // Makes a Key carrying its scalar, whose text has been taken, the Value
  // token of its ':'. What `reset` would do, less the stores a carried key
  // does not need: it was a plain one-line scalar, so its details, style,
  // placement and chomping are a fresh token's already.
  void become_carried_value() {
    const Position colon = colon_position();
    span.start = colon;
    span.end = colon;
    text.clear();
    kind = TokenKind::Value;
    carries_scalar = false;
  }

  std::string_view value() const { return text.view(); }
  std::string_view name() const { return text.view(); }
  std::string_view handle() const { return text.view(); }
  std::string_view suffix() const { return details ? details->text2.view() : std::string_view(); }
  std::string_view prefix() const { return suffix(); }
  uint32_t major() const { return details ? details->major : 0; }
  uint32_t minor() const { return details ? details->minor : 0; }
  const std::vector<std::string>& parameters() const {
    static const std::vector<std::string> kNone;
    return details ? details->parameters : kNone;
  }
  std::optional<Position> block_indicator() const {
    return details ? details->block_indicator : std::nullopt;
  }
  std::optional<uint64_t> content_indent() const {
    return details ? details->content_indent : std::nullopt;
  }

  TokenDetails& mutable_details() {
    if (!details) details = std::make_unique<TokenDetails>();
    return *details;
  }
};

}  // namespace kerval

#endif  // VESK_KERVAL_TOKEN_H_
