// Event-parsing throughput: this library's parser and libyaml's event
// parser over the same generated configuration text, reported as bytes per
// second.
#include <benchmark/benchmark.h>
#include <yaml.h>

#include <cstdio>
#include <memory>
#include <string>

#include "config_text.h"
#include "kerval/input.h"
#include "kerval/parser.h"

namespace {

const std::string& bench_text() {
  static const std::string text = vesk_bench::config_text(4 << 20);
  return text;
}

template <class Parser>
size_t drain(Parser& parser, benchmark::State& state) {
  size_t events = 0;
  while (true) {
    kerval::Expected<kerval::Event> event = parser.pull_event();
    if (!event.ok()) {
      state.SkipWithError("parse failed");
      return events;
    }
    ++events;
    if (event->kind == kerval::EventKind::StreamEnd) return events;
  }
}

void BM_KervalWholeText(benchmark::State& state) {
  const std::string& text = bench_text();
  size_t events = 0;
  for (auto _ : state) {
    kerval::TextParser parser(text);
    events = drain(parser, state);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_KervalWholeText)->Unit(benchmark::kMillisecond);

void BM_KervalStream(benchmark::State& state) {
  const std::string& text = bench_text();
  for (auto _ : state) {
    kerval::RingParser parser(std::make_unique<kerval::StringCharSource>(text));
    benchmark::DoNotOptimize(drain(parser, state));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_KervalStream)->Unit(benchmark::kMillisecond);

void BM_LibyamlEvents(benchmark::State& state) {
  const std::string& text = bench_text();
  size_t events = 0;
  for (auto _ : state) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    events = 0;
    while (true) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser, &event)) {
        state.SkipWithError("libyaml parse failed");
        break;
      }
      ++events;
      bool end = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
      if (end) break;
    }
    yaml_parser_delete(&parser);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_LibyamlEvents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
