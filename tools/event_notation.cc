#include "event_notation.h"

#include <memory>

#include "kerval/input.h"
#include "kerval/parser.h"

namespace kerval_tools {
namespace {

using kerval::Event;
using kerval::EventKind;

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

}  // namespace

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

}  // namespace kerval_tools
