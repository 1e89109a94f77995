/*
 * Turns parser events into StreamEvent records that own their text, and collects a whole text's
 * events into one list. stream_event_from maps the kind, a 0-based line, the column, the text, the
 * anchor name, the tag and the style. collect_stream_events pulls events one at a time and holds
 * standalone comments outside flow collections until the next event that is neither a scalar nor
 * the stream start. It also counts collection and flow nesting, so a text nested too deeply fails
 * only after it has been read to the end.
 */
#include "core/load/stream_events.h"

#include <utility>

#include "core/load/load.h"
#include "core/load/tree_builder.h"
#include "core/scalars/unicode_text.h"
#include "kerval/parser.h"

namespace vesk {
namespace {

using Kind = StreamEvent::Kind;

Kind kind_of(kerval::EventKind kind) {
  switch (kind) {
    case kerval::EventKind::StreamStart: return Kind::kStreamStart;
    case kerval::EventKind::StreamEnd: return Kind::kStreamEnd;
    case kerval::EventKind::DocumentStart: return Kind::kDocumentStart;
    case kerval::EventKind::DocumentEnd: return Kind::kDocumentEnd;
    case kerval::EventKind::Alias: return Kind::kAlias;
    case kerval::EventKind::Comment: return Kind::kComment;
    case kerval::EventKind::Scalar: return Kind::kScalar;
    case kerval::EventKind::SequenceStart: return Kind::kSequenceStart;
    case kerval::EventKind::SequenceEnd: return Kind::kSequenceEnd;
    case kerval::EventKind::MappingStart: return Kind::kMappingStart;
    case kerval::EventKind::MappingEnd: return Kind::kMappingEnd;
  }
  // Reached only for a value outside the listed enumerators.
  return Kind::kStreamEnd;
}

void set_position(StreamEvent& out, const kerval::Position& start) {
  out.line = start.line > 0 ? start.line - 1 : 0;
  out.column = start.column;
}

}  // namespace

StreamEvent stream_event_from(const kerval::Event& event, std::string_view anchor_name) {
  StreamEvent out;
  out.kind = kind_of(event.kind);
  set_position(out, event.span.start);
  switch (event.kind) {
    case kerval::EventKind::Scalar:
      out.value.assign(event.value());
      out.style = event.style;
      // Scalars also carry an anchor and a tag, so they share the collection-start handling below.
      [[fallthrough]];
    case kerval::EventKind::SequenceStart:
    case kerval::EventKind::MappingStart:
      if (event.anchor_id != 0) out.anchor.emplace(anchor_name);
      out.tag = tag_from_event(event.tag.get());
      break;
    case kerval::EventKind::Alias:
      // An alias has no anchor field of its own; the name it refers to becomes its value.
      out.value.assign(anchor_name);
      break;
    case kerval::EventKind::Comment:
      out.value.assign(trim_unicode_white_space(event.value()));
      // Any placement other than Trailing counts as a comment on a line of its own.
      out.standalone = event.placement != kerval::CommentPlacement::Trailing;
      break;
    default:
      break;
  }
  return out;
}

Result<std::vector<StreamEvent>, LoadError> collect_stream_events(std::string_view text,
                                                                  uint64_t max_depth) {
  std::vector<StreamEvent> events;
  // Returns before parsing, so a blank text gives no StreamStart or StreamEnd either.
  if (trim_unicode_white_space(text).empty()) return events;
  kerval::TextParser parser(text);
  // Comments not trailing content, waiting for the next non-scalar event.
  std::vector<std::string> waiting;
  // Open flow collections: a flow collection holds only flow collections,
  // so a count tells whether the parser stands inside one.
  uint64_t flow_depth = 0;
  // Never rises above max_depth; deeper openings only set the flag. Reading goes on, so a parse
  // failure later in the text is returned in place of the depth error.
  uint64_t depth = 0;
  bool depth_exceeded = false;
  for (;;) {
    kerval::Expected<kerval::Event> pulled = parser.pull_event();
    if (!pulled.ok()) return load_error_from_parse_failure(pulled.failure());
    const kerval::Event& event = *pulled;
    StreamEvent converted = stream_event_from(event, parser.anchor_name(event.anchor_id));
    switch (converted.kind) {
      case Kind::kComment:
        // A trailing comment comes out at once, without the waiting ones;
        // so does a comment line inside a flow collection, whose entries
        // are mostly scalars: waiting for the next other event would take
        // it past them, often to the collection's end.
        if (!converted.standalone || flow_depth > 0) {
          events.push_back(std::move(converted));
        } else {
          // Only the text is kept; the line and column are taken later from the event the comment
          // is placed before.
          waiting.push_back(std::move(converted.value));
        }
        continue;
      case Kind::kMappingStart:
      case Kind::kSequenceStart:
        if (event.flow) ++flow_depth;
        if (depth < max_depth) {
          ++depth;
        } else {
          depth_exceeded = true;
        }
        break;
      case Kind::kMappingEnd:
      case Kind::kSequenceEnd:
        // Both counters are floored at zero, so an end event with nothing open leaves them
        // unchanged.
        if (flow_depth > 0) --flow_depth;
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
    // Waiting comments go out ahead of this event and take its position. For example, a comment
    // line before a key is held past the key and value scalars, and comes out before the next
    // collection or document event.
    if (!waiting.empty() && converted.kind != Kind::kScalar &&
        converted.kind != Kind::kStreamStart) {
      for (std::string& comment : waiting) {
        StreamEvent held;
        held.kind = Kind::kComment;
        held.line = converted.line;
        held.column = converted.column;
        held.value = std::move(comment);
        held.standalone = true;
        events.push_back(std::move(held));
      }
      waiting.clear();
    }
    // Read before the move below, since converted is moved from.
    const bool end = converted.kind == Kind::kStreamEnd;
    events.push_back(std::move(converted));
    if (end) break;
  }
  if (depth_exceeded) return LoadError::max_depth_exceeded(max_depth);
  return events;
}

}  // namespace vesk
