// Parse events: what the event parser hands its caller, one per pull.
#ifndef VESK_KERVAL_EVENT_H_
#define VESK_KERVAL_EVENT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kerval/position.h"
#include "kerval/token.h"

namespace kerval {

// The kinds of event. The numbers are stable: other layers store and compare
// them.
enum class EventKind : uint8_t {
  StreamStart = 0,
  StreamEnd = 1,
  DocumentStart = 2,
  DocumentEnd = 3,
  Alias = 4,
  Comment = 5,
  Scalar = 6,
  SequenceStart = 7,
  SequenceEnd = 8,
  MappingStart = 9,
  MappingEnd = 10,
};

std::string_view event_kind_name(EventKind kind);

// The tag of a node after its handle was resolved against the %TAG
// directives of its document. The full tag is `prefix` + `suffix`.
struct EventTag {
  // What the handle stands for: a declared %TAG prefix, the standard
  // "tag:yaml.org,2002:" for an undeclared "!!", or the handle itself.
  std::string prefix;
  // The suffix as written (after %-escapes were decoded by the scanner).
  std::string suffix;
  // The handle as written: "!", "!!", "!name!", or empty for a verbatim tag
  // and for a lone '!'.
  std::string handle;

  std::string full() const { return prefix + suffix; }
  friend bool operator==(const EventTag&, const EventTag&) = default;
};

// A node's tag and where it was written. Kept out of the event with the
// tag itself: few nodes have one, and every event is built and moved.
struct NodeTag : EventTag {
  Position start;
};

// Deleters defined out of line (event.cc): an event's destructor, which
// runs for every event, then holds only the null tests of its rare parts.
struct NodeTagDelete {
  void operator()(NodeTag* tag) const;
};
struct TokenDetailsDelete {
  void operator()(TokenDetails* details) const;
};
using NodeTagPtr = std::unique_ptr<NodeTag, NodeTagDelete>;

// A %YAML version (major, minor).
struct YamlVersion {
  uint32_t major = 1;
  uint32_t minor = 2;
  friend bool operator==(const YamlVersion&, const YamlVersion&) = default;
};

// The text of the empty node ("~"): static, never owned.
inline constexpr std::string_view kEmptyScalarText = "~";

// One event. Which payload fields mean something depends on `kind`:
//   Scalar           text (the value), style, anchor_id, tag, empty_node;
//                    block scalars also chomping and block_indicator()
//   Comment          text, placement
//   Alias            anchor_id (the anchor it refers to)
//   SequenceStart,
//   MappingStart     anchor_id, tag, flow
//   DocumentStart    version, marker (began with "---")
//   DocumentEnd      marker (ended with "...")
// `anchor_id` 0 means "no anchor"; the parser can tell the name written in
// the source for any other id (Parser::anchor_name).
//
// Events own their texts and tag; a Scalar or Comment text may still borrow
// from a whole input text, which must then outlive the event.
//
// An event is built for every node and moved to the caller, so what only
// a few events have (a tag, a block scalar's header) stays out of line.
struct Event {
  Span span;
  ScanText text;
  NodeTagPtr tag;  // null when the node has no tag
  // A block scalar's header as its token had it (the token's own
  // allocation, taken over); null for every other event.
  std::unique_ptr<TokenDetails, TokenDetailsDelete> details;
  uint64_t anchor_id = 0;
  std::optional<YamlVersion> version;
  EventKind kind = EventKind::StreamStart;
  ScalarStyle style = ScalarStyle::Plain;
  Chomping chomping = Chomping::Clip;
  CommentPlacement placement = CommentPlacement::Trailing;
  bool flow = false;
  bool marker = false;
  // The scalar stands for a node the input left out (an empty value, key,
  // item or document, or a node with properties and no content). Its text
  // is "~" without a tag and empty with one.
  bool empty_node = false;

  Event() = default;
  Event(EventKind k, const Span& s) : span(s), kind(k) {}
  Event(EventKind k, const TokenSpan& s) : span(s.start, s.end), kind(k) {}
  // A node event that takes over a token's text.
  Event(EventKind k, const TokenSpan& s, ScanText&& t)
      : span(s.start, s.end), text(std::move(t)), kind(k) {}

  bool is_node() const {
    return kind == EventKind::Scalar || kind == EventKind::Alias ||
           kind == EventKind::SequenceStart || kind == EventKind::MappingStart;
  }
  std::string_view value() const { return text.view(); }
  // Where the node's tag began; none without a tag.
  std::optional<Position> tag_start() const {
    return tag ? std::optional<Position>(tag->start) : std::nullopt;
  }
  // The '|' or '>' of a block scalar; none for every other event.
  std::optional<Position> block_indicator() const {
    return details ? details->block_indicator : std::nullopt;
  }
};

}  // namespace kerval

#endif  // VESK_KERVAL_EVENT_H_
