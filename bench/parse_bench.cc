// Event-parsing throughput: this library's parser, over the whole text and
// over the streaming input, and libyaml's event parser over the same
// generated configuration text, reported as bytes per second. After the
// usual table a summary gives each input's speed as a multiple of
// libyaml's, measured in the same run (the machine may be shared and noisy;
// the ratio is what compares).
#include <benchmark/benchmark.h>
#include <yaml.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
    kerval::StreamParser parser(std::make_unique<kerval::StringBlockSource>(text));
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

// The console table, plus the CPU seconds per iteration of each benchmark (the
// median when repetitions are asked for) for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.function_name;
      if (median || !has_median_[name]) {
        seconds_[name] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
      if (median) has_median_[name] = true;
    }
  }

  void print_summary(size_t text_bytes) const {
    const auto libyaml = seconds_.find("BM_LibyamlEvents");
    if (libyaml == seconds_.end()) return;
    std::printf("\nevent parser against libyaml (same text, %.1f MB):\n", text_bytes / 1e6);
    const char* rows[][2] = {{"BM_KervalWholeText", "whole text"},
                             {"BM_KervalStream", "streaming input"},
                             {"BM_LibyamlEvents", "libyaml"}};
    for (const auto& [name, label] : rows) {
      const auto found = seconds_.find(name);
      if (found == seconds_.end()) continue;
      std::printf("  %-16s %8.1f MB/s  %5.2fx libyaml\n", label,
                  text_bytes / found->second / 1e6, libyaml->second / found->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, bool> has_median_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary(bench_text().size());
  benchmark::Shutdown();
  return 0;
}
