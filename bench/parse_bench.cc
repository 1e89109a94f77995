// Event-parsing throughput: this library's parser, over the whole text and
// over the streaming input, and libyaml's event parser over the same
// generated configuration text, reported as bytes per second; and both
// whole-text parsers over a text of records (many small block mappings,
// the JSON-shaped data of bench/bench_texts.py). After the usual table a
// summary gives each input's speed as a multiple of libyaml's, measured in
// the same run (the machine may be shared and noisy; the ratio is what
// compares). Each benchmark runs several times (5 unless
// --benchmark_repetitions says otherwise) and the summary takes each one's
// fastest run: noise only ever adds time.
#include <benchmark/benchmark.h>
#include <yaml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config_text.h"
#include "records_text.h"
#include "kerval/input.h"
#include "kerval/parser.h"

namespace {

const std::string& bench_text() {
  static const std::string text = vesk_bench::config_text(4 << 20);
  return text;
}

const std::string& records_text() { return vesk_bench::records_text(); }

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

void kerval_whole_text(benchmark::State& state, const std::string& text) {
  size_t events = 0;
  for (auto _ : state) {
    kerval::TextParser parser(text);
    events = drain(parser, state);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["events"] = static_cast<double>(events);
}
void BM_KervalWholeText(benchmark::State& state) { kerval_whole_text(state, bench_text()); }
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

void libyaml_events(benchmark::State& state, const std::string& text) {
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
void BM_LibyamlEvents(benchmark::State& state) { libyaml_events(state, bench_text()); }
BENCHMARK(BM_LibyamlEvents)->Unit(benchmark::kMillisecond);

void BM_KervalRecords(benchmark::State& state) { kerval_whole_text(state, records_text()); }
BENCHMARK(BM_KervalRecords)->Unit(benchmark::kMillisecond);

void BM_LibyamlRecords(benchmark::State& state) { libyaml_events(state, records_text()); }
BENCHMARK(BM_LibyamlRecords)->Unit(benchmark::kMillisecond);

// Whether a run ended in an error or was skipped. Google Benchmark 1.8
// replaced the flag `error_occurred` (Debian 12 has 1.7) with `skipped`
// (Debian 13 has 1.9).
template <typename Run>
bool run_failed(const Run& run) {
  if constexpr (requires { run.skipped; }) {
    return static_cast<bool>(run.skipped);
  } else {
    return run.error_occurred;
  }
}

// The console table, plus the fewest CPU seconds per iteration each
// benchmark took in any of its runs, for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run_failed(run)) continue;
      const std::string name = run.run_name.function_name;
      const double seconds =
          run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto [it, fresh] = seconds_.emplace(name, seconds);
      if (!fresh) it->second = std::min(it->second, seconds);
      ++runs_[name];
    }
  }

  void print_summary(size_t text_bytes, size_t records_bytes) const {
    const char* config_rows[][2] = {{"BM_KervalWholeText", "whole text"},
                                    {"BM_KervalStream", "streaming input"},
                                    {"BM_LibyamlEvents", "libyaml"}};
    print_block("event parser against libyaml (same text, ", text_bytes, "BM_LibyamlEvents",
                config_rows, 3);
    const char* records_rows[][2] = {{"BM_KervalRecords", "whole text"},
                                     {"BM_LibyamlRecords", "libyaml"}};
    print_block("event parser against libyaml (records text, ", records_bytes,
                "BM_LibyamlRecords", records_rows, 2);
  }

 private:
  void print_block(const char* title, size_t bytes, const char* peer, const char* rows[][2],
                   size_t row_count) const {
    const auto libyaml = seconds_.find(peer);
    if (libyaml == seconds_.end()) return;
    const auto counted = runs_.find(peer);
    std::printf("\n%s%.1f MB, fastest of %d runs each):\n", title, bytes / 1e6,
                counted == runs_.end() ? 0 : counted->second);
    for (size_t i = 0; i < row_count; ++i) {
      const auto found = seconds_.find(rows[i][0]);
      if (found == seconds_.end()) continue;
      std::printf("  %-16s %8.1f MB/s  %5.2fx libyaml\n", rows[i][1], bytes / found->second / 1e6,
                  libyaml->second / found->second);
    }
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, int> runs_;
};

}  // namespace

int main(int argc, char** argv) {
  // Five runs of each benchmark unless the command line asks for another
  // number.
  std::vector<char*> args(argv, argv + argc);
  static char kFiveRuns[] = "--benchmark_repetitions=5";
  const bool repetitions_given = std::any_of(args.begin(), args.end(), [](const char* a) {
    return std::strncmp(a, "--benchmark_repetitions", 23) == 0;
  });
  if (!repetitions_given) args.insert(args.begin() + 1, kFiveRuns);
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary(bench_text().size(), records_text().size());
  benchmark::Shutdown();
  return 0;
}
