/*
 * Turns the kerval parser's events into text in three forms: the conformance suite's one-line
 * notation, one line of every field per event, and a comparison of a parse with comment events
 * against one without. run and run_fields pull events until StreamEnd or a failure, handing each
 * to append_suite_notation or append_event_fields with the name the parser keeps for its anchor
 * id. Each public entry builds either a TextParser over the whole text or a StreamParser over a
 * StringBlockSource fed in blocks, so both inputs share the same loops. fields_but_comments blanks
 * spans that legitimately differ between the two comment modes before disagreement compares them.
 */
#include "event_notation.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "kerval/input.h"
#include "kerval/parser.h"

namespace kerval_tools {
namespace {

using kerval::Event;
using kerval::EventKind;

// Escapes the backslash and five control characters so each event stays on one line. Every other
// byte is copied as is, including other control bytes and non-ASCII. For example, a value holding
// a, a real tab and b is written as the four characters a\tb.
void append_escaped(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\b': out += "\\b"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
}

// An anchor id of 0 means there is no anchor. A tag is written as its prefix and suffix joined
// inside angle brackets, and its handle is left out.
void append_properties(const Event& event, std::string_view anchor_name, std::string& out) {
  if (event.anchor_id != 0) {
    out += " &";
    out += anchor_name;
  }
  if (event.tag) {
    out += " <";
    out += event.tag->prefix;
    out += event.tag->suffix;
    out += '>';
  }
}

// The trailing return covers a style value outside the five listed enumerators, which would
// otherwise fall off the end of the switch.
char style_mark(kerval::ScalarStyle style) {
  switch (style) {
    case kerval::ScalarStyle::Plain: return ':';
    case kerval::ScalarStyle::SingleQuoted: return '\'';
    case kerval::ScalarStyle::DoubleQuoted: return '"';
    case kerval::ScalarStyle::Literal: return '|';
    case kerval::ScalarStyle::Folded: return '>';
  }
  return '?';
}

// On a failure the events appended so far are returned, and the message is stored only when
// failure is non-null. The loop stops after appending StreamEnd, so on a full parse that event is
// the last line.
template <class Input>
std::string run(kerval::Parser<Input>& parser, std::string* failure) {
  std::string out;
  while (true) {
    kerval::Expected<Event> event = parser.pull_event();
    if (!event.ok()) {
      if (failure) *failure = kerval::display_parse_failure(event.failure());
      return out;
    }
    append_suite_notation(*event, parser.anchor_name(event->anchor_id), out);
    if (event->kind == EventKind::StreamEnd) return out;
  }
}

// Writes byte_offset/char_index:line:column, using -1 when the position has no byte offset. The
// 96-byte buffer holds four 20-digit decimals, a sign and the separators.
void append_position(const kerval::Position& p, std::string& out) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%lld/%llu:%llu:%llu",
                p.byte_offset ? static_cast<long long>(*p.byte_offset) : -1LL,
                static_cast<unsigned long long>(p.char_index),
                static_cast<unsigned long long>(p.line),
                static_cast<unsigned long long>(p.column));
  out += buf;
}

// The failure kind is written as its enum number, followed by its position and display text, all
// on one line ending in a line feed.
std::string run_fields_failure(const kerval::ParseFailure& f) {
  std::string out = "FAIL ";
  out += std::to_string(static_cast<int>(f.kind));
  out += ' ';
  append_position(f.position, out);
  out += ' ';
  out += kerval::display_parse_failure(f);
  out += '\n';
  return out;
}

// Unlike run, this puts the failure line into the returned text, so events and failure arrive in
// one string.
template <class Input>
std::string run_fields(kerval::Parser<Input>& parser) {
  std::string out;
  while (true) {
    kerval::Expected<Event> event = parser.pull_event();
    if (!event.ok()) return out + run_fields_failure(event.failure());
    append_event_fields(*event, parser.anchor_name(event->anchor_id), out);
    if (event->kind == EventKind::StreamEnd) return out;
  }
}

}  // namespace

// key_column, tag_start, tag, anchor, block indicator and version appear only when set, while
// kind, both positions, text and the flag group always appear. The tag keeps prefix, suffix and
// handle apart, each escaped, unlike the notation. The 64-byte flags buffer fits the fixed text
// and six small integers, and snprintf truncates rather than overruns if a number were long.
void append_event_fields(const Event& event, std::string_view anchor_name, std::string& out) {
  out += kerval::event_kind_name(event.kind);
  out += ' ';
  append_position(event.span.start, out);
  out += '-';
  append_position(event.span.end, out);
  if (event.span.key_column) out += " key_column=" + std::to_string(*event.span.key_column);
  if (event.tag_start()) {
    out += " tag_start=";
    append_position(*event.tag_start(), out);
  }
  out += " text=\"";
  append_escaped(event.value(), out);
  out += '"';
  if (event.tag) {
    out += " tag=[";
    append_escaped(event.tag->prefix, out);
    out += '|';
    append_escaped(event.tag->suffix, out);
    out += '|';
    append_escaped(event.tag->handle, out);
    out += ']';
  }
  if (event.anchor_id != 0) {
    out += " anchor=" + std::to_string(event.anchor_id) + ":";
    append_escaped(anchor_name, out);
  }
  if (event.block_indicator()) {
    out += " indicator=";
    append_position(*event.block_indicator(), out);
  }
  if (event.version) {
    out += " version=" + std::to_string(event.version->major) + "." +
           std::to_string(event.version->minor);
  }
  char flags[64];
  std::snprintf(flags, sizeof flags, " style=%d chomping=%d placement=%d flow=%d marker=%d empty=%d",
                static_cast<int>(event.style), static_cast<int>(event.chomping),
                static_cast<int>(event.placement), event.flow ? 1 : 0, event.marker ? 1 : 0,
                event.empty_node ? 1 : 0);
  out += flags;
  out += '\n';
}

// marker selects the explicit --- or ... forms, and flow collections get [] or {} after the kind.
// Comment returns before the trailing line feed, so a comment leaves no line at all. A plain
// scalar foo gives "=VAL :foo", with the style mark followed directly by the escaped text.
void append_suite_notation(const Event& event, std::string_view anchor_name, std::string& out) {
  switch (event.kind) {
    case EventKind::StreamStart: out += "+STR"; break;
    case EventKind::StreamEnd: out += "-STR"; break;
    case EventKind::DocumentStart: out += event.marker ? "+DOC ---" : "+DOC"; break;
    case EventKind::DocumentEnd: out += event.marker ? "-DOC ..." : "-DOC"; break;
    case EventKind::Comment: return;
    case EventKind::Alias:
      out += "=ALI *";
      out += anchor_name;
      break;
    case EventKind::Scalar:
      out += "=VAL";
      append_properties(event, anchor_name, out);
      out += ' ';
      out += style_mark(event.style);
      // The empty node has no text in this notation.
      if (!event.empty_node) append_escaped(event.value(), out);
      break;
    case EventKind::SequenceStart:
      out += event.flow ? "+SEQ []" : "+SEQ";
      append_properties(event, anchor_name, out);
      break;
    case EventKind::MappingStart:
      out += event.flow ? "+MAP {}" : "+MAP";
      append_properties(event, anchor_name, out);
      break;
    case EventKind::SequenceEnd: out += "-SEQ"; break;
    case EventKind::MappingEnd: out += "-MAP"; break;
  }
  out += '\n';
}

// With ring set, a StreamParser reads a StringBlockSource holding its own copy of the text,
// block_size bytes at a time. Otherwise a TextParser reads the view directly. Both paths share the
// run template.
std::string suite_events(std::string_view text, bool ring, std::string* failure,
                         size_t block_size) {
  if (ring) {
    kerval::StreamParser parser(
        std::make_unique<kerval::StringBlockSource>(std::string(text), block_size));
    return run(parser, failure);
  }
  kerval::TextParser parser(text);
  return run(parser, failure);
}

// Chooses the parser the same way as suite_events, with the failure folded into the returned text.
std::string event_fields(std::string_view text, bool ring, size_t block_size) {
  if (ring) {
    kerval::StreamParser parser(
        std::make_unique<kerval::StringBlockSource>(std::string(text), block_size));
    return run_fields(parser);
  }
  kerval::TextParser parser(text);
  return run_fields(parser);
}

namespace {

// The events other than comments, each with its fields, and the failure.
// An empty document's node and an unmarked document end sit at the end of
// the event before them, and an unmarked document start at the token after
// it, either of which may be a comment: their places are left out.
struct FieldsRun {
  std::vector<std::string> events;
  std::string failure;
};

// Comment events are skipped. Empty nodes and unmarked document starts and ends get a default Span
// before being written, since their places can differ between the two modes. The anchor name comes
// from the same parser that produced the event.
template <class Input>
FieldsRun fields_but_comments(kerval::Parser<Input>& parser) {
  FieldsRun run;
  while (true) {
    kerval::Expected<Event> event = parser.pull_event();
    if (!event.ok()) {
      run.failure = run_fields_failure(event.failure());
      return run;
    }
    if (event->kind == EventKind::Comment) continue;
    Event shown = std::move(*event);
    const bool document_edge =
        shown.kind == EventKind::DocumentStart || shown.kind == EventKind::DocumentEnd;
    if (shown.empty_node || (document_edge && !shown.marker)) {
      shown.span = kerval::Span();
    }
    std::string line;
    append_event_fields(shown, parser.anchor_name(shown.anchor_id), line);
    run.events.push_back(std::move(line));
    if (shown.kind == EventKind::StreamEnd) return run;
  }
}

// The failure lines must match exactly. With no failure the event lists must be equal. With a
// failure, b may stop sooner, so its events need only be a prefix of a's: for example, 5 events in
// a and the first 3 of them in b agree when both end in the same failure. On disagreement both
// runs are written out in full.
std::string disagreement(const FieldsRun& a, const FieldsRun& b) {
  auto join = [](const FieldsRun& run) {
    std::string out;
    for (const std::string& line : run.events) out += line;
    return out + run.failure;
  };
  // Without comments the scanner may read on past where a comment made
  // tokens ready, so a failure can come a few events sooner.
  const bool agree = a.failure == b.failure &&
                     (a.failure.empty() ? a.events == b.events
                                        : b.events.size() <= a.events.size() &&
                                              std::equal(b.events.begin(), b.events.end(),
                                                         a.events.begin()));
  if (agree) return {};
  return "with comment events:\n" + join(a) + "\nwithout:\n" + join(b);
}

}  // namespace

// a is collected completely before b, and each parser is pulled to its own end independently.
std::string comments_off_disagreement(std::string_view text) {
  kerval::TextParser with(kerval::TextInput(text), true);
  kerval::TextParser without(text, kerval::TextParser::WithoutComments{});
  const FieldsRun a = fields_but_comments(with);
  return disagreement(a, fields_but_comments(without));
}

// Each call of input builds a fresh StringBlockSource with its own copy of the text, so the two
// parsers never share a source. They differ only in the bool passed to each constructor.
std::string stream_comments_off_disagreement(std::string_view text, size_t block_size) {
  auto input = [&] {
    return kerval::StreamInput(
        std::make_unique<kerval::StringBlockSource>(std::string(text), block_size));
  };
  kerval::StreamParser with(input(), true);
  kerval::StreamParser without(input(), false);
  const FieldsRun a = fields_but_comments(with);
  return disagreement(a, fields_but_comments(without));
}

}  // namespace kerval_tools
