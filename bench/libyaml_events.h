// libyaml's event parser drained over a whole text: the peer every event
// parser benchmark here measures kerval against.
#ifndef VESK_BENCH_LIBYAML_EVENTS_H_
#define VESK_BENCH_LIBYAML_EVENTS_H_

#include <yaml.h>

#include <cstddef>
#include <string>

// The events libyaml hands out for `text`, or 0 when it fails on it.
inline size_t libyaml_event_count(const std::string& text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  size_t events = 0;
  while (true) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      events = 0;
      break;
    }
    ++events;
    const bool end = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
    if (end) break;
  }
  yaml_parser_delete(&parser);
  return events;
}

#endif  // VESK_BENCH_LIBYAML_EVENTS_H_
