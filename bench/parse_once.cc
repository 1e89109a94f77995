// kerval_parse_once: parses one input once with one parser, for counting
// instructions under callgrind, where a timed benchmark's repetitions and
// set-up would blur the count:
//
//   valgrind --tool=callgrind --toggle-collect='*parse_once*'
//       build/release/bench/kerval_parse_once config whole
//
// INPUT is `config` (the parse bench's 4 MiB configuration text),
// `records` (its records text), or `text:` followed by the text itself;
// PARSER is `whole` (this library over the whole text), `nocomments`
// (the same without comment events, as the Python loader parses),
// `stream` (over the streaming input) or `libyaml`. An optional count parses that many
// times (for a short text's cost per parse: divide the total by it).
// Prints the number of events of one parse.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "config_text.h"
#include "libyaml_events.h"
#include "kerval/parser.h"
#include "kerval/stream_input.h"
#include "records_text.h"

namespace {

template <class Parser>
size_t drain(Parser& parser) {
  size_t events = 0;
  while (true) {
    kerval::Expected<kerval::Event> event = parser.pull_event();
    if (!event.ok()) return 0;
    ++events;
    if (event->kind == kerval::EventKind::StreamEnd) return events;
  }
}

[[gnu::noinline]] size_t parse_once(const std::string& text, std::string_view how) {
  if (how == "whole") {
    kerval::TextParser parser(text);
    return drain(parser);
  }
  if (how == "nocomments") {
    kerval::TextParser parser(text, kerval::TextParser::WithoutComments{});
    return drain(parser);
  }
  if (how == "stream") {
    kerval::StreamParser parser(std::make_unique<kerval::StringBlockSource>(text));
    return drain(parser);
  }
  return libyaml_event_count(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(
        "usage: kerval_parse_once config|records|text:TEXT whole|nocomments|stream|libyaml "
        "[COUNT]\n",
        stderr);
    return 2;
  }
  const std::string_view input = argv[1];
  const std::string_view how = argv[2];
  if (how != "whole" && how != "nocomments" && how != "stream" && how != "libyaml") {
    std::fputs("kerval_parse_once: the parser is whole, nocomments, stream or libyaml\n",
               stderr);
    return 2;
  }
  std::string text;
  if (input == "config") {
    text = vesk_bench::config_text(4 << 20);
  } else if (input == "records") {
    text = vesk_bench::records_text();
  } else if (input.starts_with("text:")) {
    text = std::string(input.substr(5));
  } else {
    std::fputs("kerval_parse_once: the input is config, records or text:TEXT\n", stderr);
    return 2;
  }
  const long count = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 1;
  size_t events = 0;
  for (long i = 0; i < count; ++i) events = parse_once(text, how);
  std::printf("%zu events\n", events);
  return events == 0 ? 1 : 0;
}
