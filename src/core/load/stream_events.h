// StreamEvent: a parse event in the form the event-stream readers hand to
// their callers, detached from the parser (owning its texts, naming its
// anchor), and collect_stream_events, which turns a whole text into the
// list of them.
//
// The two readers differ only in how they name anchors: the whole-text
// collection uses the names written in the source, the constant-memory
// stream over a file uses "anchor_<id>" so that it keeps no names.
#ifndef VESK_CORE_LOAD_STREAM_EVENTS_H_
#define VESK_CORE_LOAD_STREAM_EVENTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/errors/result.h"
#include "core/tree/tag.h"
#include "kerval/event.h"

namespace vesk {

struct StreamEvent {
  enum class Kind : uint8_t {
    kStreamStart,
    kStreamEnd,
    kDocumentStart,
    kDocumentEnd,
    kScalar,
    kMappingStart,
    kMappingEnd,
    kSequenceStart,
    kSequenceEnd,
    kAlias,
    kComment,
  };

  Kind kind = Kind::kStreamStart;
  uint64_t line = 0;    // from 0
  uint64_t column = 0;  // from 0
  // Scalar: its text (escapes resolved); Alias: the name of its anchor;
  // Comment: its text, trimmed. Empty otherwise.
  std::string value;
  std::optional<std::string> anchor;  // Scalar, MappingStart, SequenceStart
  std::optional<Tag> tag;             // Scalar, MappingStart, SequenceStart
  kerval::ScalarStyle style = kerval::ScalarStyle::Plain;  // Scalar
  bool standalone = false;  // Comment: on a line of its own (else trailing content)
};

// The StreamEvent of a parser event that is not a comment. `anchor_name`
// names the event's anchor id (an anchored node's own anchor, or the anchor
// an alias refers to); it is ignored for id 0. The parser's lines count from
// 1; the event's from 0.
StreamEvent stream_event_from(const kerval::Event& event, std::string_view anchor_name);

// All events of `text` (valid UTF-8), comments included, with the anchor
// names written in the source. A blank text gives no events at all.
//
// A comment that trails content on its line, and any comment inside a flow
// collection, comes right where the parser placed it, at its own position.
// Every other comment waits and comes out just before the next event that
// is neither a scalar nor the stream start, at that event's position;
// several waiting comments come out in order.
//
// Failures: a parser failure gives its LoadError (and no events); a
// collection nested deeper than `max_depth` gives MaxDepthExceeded, once the
// whole text has been read.
Result<std::vector<StreamEvent>, LoadError> collect_stream_events(std::string_view text,
                                                                  uint64_t max_depth);

}  // namespace vesk

#endif  // VESK_CORE_LOAD_STREAM_EVENTS_H_
