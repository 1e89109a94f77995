// Helpers for the event parser tests: run a text through both inputs and
// dump its events in the conformance-suite notation, comments included.
#ifndef VESK_TESTS_KERVAL_PARSER_TEST_UTIL_H_
#define VESK_TESTS_KERVAL_PARSER_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "event_notation.h"
#include "kerval/input.h"
#include "kerval/parser.h"
#include "kerval/stream_input.h"

namespace kerval::testing {

// The events of one parse. `lines` holds one line per event: the suite
// notation, and for a comment "#" + a placement letter (L, T, D, S) + ":" +
// its text. `events` keeps the events themselves (for spans).
struct ParseDump {
  std::vector<std::string> lines;
  std::vector<Event> events;
  std::optional<ParseFailure> failure;
  std::vector<std::string> anchor_names;  // by id - 1

  std::string joined() const {
    std::string out;
    for (const std::string& line : lines) {
      if (!out.empty()) out += ' ';
      out += line;
    }
    return out;
  }
  // The notation without the stream and document frame, joined by spaces.
  std::string body() const {
    std::string out;
    for (const std::string& line : lines) {
      if (line.starts_with("+STR") || line.starts_with("-STR") || line.starts_with("+DOC") ||
          line.starts_with("-DOC")) {
        continue;
      }
      if (!out.empty()) out += ' ';
      out += line;
    }
    return out;
  }
  // The first event whose line is `line`.
  const Event* find(std::string_view line) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == line) return &events[i];
    }
    return nullptr;
  }
};

inline char placement_letter(CommentPlacement p) {
  switch (p) {
    case CommentPlacement::Leading: return 'L';
    case CommentPlacement::Trailing: return 'T';
    case CommentPlacement::Detached: return 'D';
    case CommentPlacement::StreamTail: return 'S';
  }
  return '?';
}

template <class Input>
ParseDump dump_parser(Parser<Input>& parser, size_t limit = 100000) {
  ParseDump dump;
  for (size_t i = 0; i < limit; ++i) {
    Expected<Event> event = parser.pull_event();
    if (!event.ok()) {
      dump.failure = event.failure();
      break;
    }
    std::string line;
    if (event->kind == EventKind::Comment) {
      line = std::string("#") + placement_letter(event->placement) + ":";
      line += event->value();
    } else {
      kerval_tools::append_suite_notation(*event, parser.anchor_name(event->anchor_id), line);
      line.pop_back();
    }
    bool end = event->kind == EventKind::StreamEnd;
    dump.lines.push_back(std::move(line));
    dump.events.push_back(std::move(*event));
    if (end) break;
  }
  for (uint64_t id = 1; id <= parser.anchors_numbered(); ++id) {
    dump.anchor_names.emplace_back(parser.anchor_name(id));
  }
  return dump;
}

inline ParseDump parse_text(std::string_view text) {
  TextParser parser(text);
  return dump_parser(parser);
}

// Over the streaming input, the text handed over in blocks of `block_size`
// bytes.
inline ParseDump parse_ring(std::string_view text,
                            size_t block_size = StringBlockSource::kDefaultBlockSize) {
  StreamParser parser(std::make_unique<StringBlockSource>(std::string(text), block_size));
  return dump_parser(parser);
}

// Parses over both inputs, expects the same events, comments, spans (byte
// offsets aside) and failure, and returns the whole-text result. (A text
// without '#' has no comments, so comment events being off over a whole
// text changes nothing.)
inline ParseDump parse_both(std::string_view text,
                            size_t block_size = StringBlockSource::kDefaultBlockSize) {
  ParseDump whole = parse_text(text);
  ParseDump ring = parse_ring(text, block_size);
  auto comparable = [&](const ParseDump& d) {
    std::vector<std::string> out;
    for (size_t i = 0; i < d.lines.size(); ++i) {
      const Span& s = d.events[i].span;
      out.push_back(d.lines[i] + " @" + std::to_string(s.start.char_index) + "-" +
                    std::to_string(s.end.char_index) + ":" + std::to_string(s.start.line) + "." +
                    std::to_string(s.start.column));
    }
    return out;
  };
  EXPECT_EQ(comparable(whole), comparable(ring)) << "input: " << text;
  EXPECT_EQ(whole.failure.has_value(), ring.failure.has_value()) << "input: " << text;
  if (whole.failure && ring.failure) {
    EXPECT_EQ(whole.failure->kind, ring.failure->kind) << "input: " << text;
    EXPECT_EQ(whole.failure->position.char_index, ring.failure->position.char_index)
        << "input: " << text;
  }
  return whole;
}

inline std::string failure_text(const ParseDump& d) {
  if (!d.failure) return "no failure";
  return display_parse_failure(*d.failure);
}

// Parses `with_comment` and `without` (the same text with its comments
// taken out) and expects both to fail with the same kind: a comment must
// never turn a failure into success or into another failure. Returns the
// dump of `with_comment`.
inline ParseDump expect_fails_as_without_comment(std::string_view with_comment,
                                                 std::string_view without) {
  ParseDump with = parse_both(with_comment);
  ParseDump plain = parse_both(without);
  EXPECT_TRUE(plain.failure) << without;
  EXPECT_TRUE(with.failure) << with_comment << " gave " << with.joined();
  if (with.failure && plain.failure) {
    EXPECT_EQ(with.failure->kind, plain.failure->kind) << with_comment;
  }
  return with;
}

}  // namespace kerval::testing

#endif  // VESK_TESTS_KERVAL_PARSER_TEST_UTIL_H_
