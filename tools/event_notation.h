// The one-line-per-event notation of the YAML conformance suite
// (+STR, +DOC ---, =VAL :text, =ALI *name, ...), for the kerval-events tool
// and the conformance tests.
#ifndef VESK_TOOLS_EVENT_NOTATION_H_
#define VESK_TOOLS_EVENT_NOTATION_H_

#include <string>
#include <string_view>

#include "kerval/event.h"
#include "kerval/stream_input.h"

namespace kerval_tools {

// Appends the notation of `event` and a line feed to `out`; Comment events
// have no notation and append nothing. `anchor_name` is the name of the
// event's anchor id (Parser::anchor_name), used by node and alias events.
void append_suite_notation(const kerval::Event& event, std::string_view anchor_name,
                           std::string& out);

// Appends every field of `event` on one line (kind, both places of the
// span with its extras, text, tag, anchor, block indicator, version and
// the flags), for comparing two builds of the parser event by event.
void append_event_fields(const kerval::Event& event, std::string_view anchor_name,
                         std::string& out);

// Parses a whole text and returns its events in the notation, or the
// failure's display text in `failure` (then the return value holds the
// events before it). `ring` runs the parser over the streaming input
// instead, the text handed over in blocks of `block_size` bytes.
std::string suite_events(std::string_view text, bool ring, std::string* failure,
                         size_t block_size = kerval::StringBlockSource::kDefaultBlockSize);

// The same parse, each event written with append_event_fields and a
// failure as its kind, place and display text on the last line.
std::string event_fields(std::string_view text, bool ring, size_t block_size);

// Parses a whole text with comment events and without, and returns where
// the two disagree (empty when they agree): every event but the comments
// must match field by field, and so must the failure. Two differences are
// allowed: an empty document's node and an unmarked document end sit at
// the end of the event before them, and an unmarked document start at the
// token after it, which may be a comment; and without
// comments a failure may come a few events sooner (the events before it
// being the first of the other parser's).
std::string comments_off_disagreement(std::string_view text);
// The same over the streaming input, the text handed over in blocks of
// `block_size` bytes.
std::string stream_comments_off_disagreement(std::string_view text, size_t block_size);

}  // namespace kerval_tools

#endif  // VESK_TOOLS_EVENT_NOTATION_H_
