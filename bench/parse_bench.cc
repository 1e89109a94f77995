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
//
// A second summary comes from alternating rounds (20 unless --rounds=N
// says otherwise; 0 leaves it out): in each round every parser parses
// each text once, in turn, and each parser's fastest single parse counts.
// On a shared machine a busy spell then falls on all the parsers alike,
// where the benchmarks' repetitions of one parser run back to back and a
// busy spell can fall on one parser's runs only. Run only this summary
// with --benchmark_filter=NONE.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config_text.h"
#include "libyaml_events.h"
#include "records_text.h"
#include "kerval/input.h"
#include "kerval/parser.h"

namespace {

const std::string& bench_text() {
  static const std::string text = vesk_bench::config_text(4 << 20);
  return text;
}

const std::string& records_text() { return vesk_bench::records_text(); }

// The number of events of one parse; 0 when the parse failed.
template <class Parser>
size_t drain_events(Parser& parser) {
  size_t events = 0;
  while (true) {
    kerval::Expected<kerval::Event> event = parser.pull_event();
    if (!event.ok()) return 0;
    ++events;
    if (event->kind == kerval::EventKind::StreamEnd) return events;
  }
}

template <class Parser>
size_t drain(Parser& parser, benchmark::State& state) {
  const size_t events = drain_events(parser);
  if (events == 0) state.SkipWithError("parse failed");
  return events;
}

size_t kerval_whole_events(const std::string& text) {
  kerval::TextParser parser(text);
  return drain_events(parser);
}

size_t kerval_stream_events(const std::string& text) {
  kerval::StreamParser parser(std::make_unique<kerval::StringBlockSource>(text));
  return drain_events(parser);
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
    events = libyaml_event_count(text);
    if (events == 0) {
      state.SkipWithError("libyaml parse failed");
      break;
    }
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

// CPU seconds of this thread, as the benchmarks' CPU column counts them.
double thread_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The second summary (see the head of this file).
void print_alternating_rounds(int rounds) {
  struct Contender {
    const char* label;
    const std::string& text;
    size_t (*parse)(const std::string&);
    double best = 1e300;
  };
  Contender contenders[] = {
      {"whole text", bench_text(), kerval_whole_events},
      {"streaming input", bench_text(), kerval_stream_events},
      {"libyaml", bench_text(), libyaml_event_count},
      {"whole text", records_text(), kerval_whole_events},
      {"libyaml", records_text(), libyaml_event_count},
  };
  for (int round = 0; round < rounds; ++round) {
    for (Contender& c : contenders) {
      const double start = thread_seconds();
      const size_t events = c.parse(c.text);
      const double spent = thread_seconds() - start;
      if (events == 0) {
        std::printf("\n%s: the parse failed\n", c.label);
        return;
      }
      c.best = std::min(c.best, spent);
    }
  }
  const auto block = [&](const char* title, size_t first, size_t count) {
    const Contender& peer = contenders[first + count - 1];
    std::printf("\n%s%.1f MB, fastest single parse of %d alternating rounds):\n", title,
                peer.text.size() / 1e6, rounds);
    for (size_t i = first; i < first + count; ++i) {
      const Contender& c = contenders[i];
      std::printf("  %-16s %8.1f MB/s  %5.2fx libyaml\n", c.label, c.text.size() / c.best / 1e6,
                  peer.best / c.best);
    }
  };
  block("event parser against libyaml (same text, ", 0, 3);
  block("event parser against libyaml (records text, ", 3, 2);
}

}  // namespace

int main(int argc, char** argv) {
  // Five runs of each benchmark unless the command line asks for another
  // number.
  std::vector<char*> args(argv, argv + argc);
  int rounds = 20;
  for (auto it = args.begin() + 1; it != args.end();) {
    if (std::strncmp(*it, "--rounds=", 9) == 0) {
      rounds = std::atoi(*it + 9);
      it = args.erase(it);
    } else {
      ++it;
    }
  }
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
  if (rounds > 0) print_alternating_rounds(rounds);
  benchmark::Shutdown();
  return 0;
}
