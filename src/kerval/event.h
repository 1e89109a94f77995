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
//                    block scalars also chomping and block_indicator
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
struct Event {
  Span span;
  ScanText text;
  std::unique_ptr<EventTag> tag;  // null when the node has no tag
  uint64_t anchor_id = 0;
  std::optional<Position> block_indicator;  // the '|' or '>' of a block scalar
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
};

}  // namespace kerval

#endif  // VESK_KERVAL_EVENT_H_
