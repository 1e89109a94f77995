// Loading throughput of the document core: generated config-like text of a
// few MB into a tree, with and without merge resolution, and a text of
// five-field records (the shape of bench_texts.py's records text). Loading
// must stay linear in the input, so the rate should not fall as the text
// grows.
//
// BM_ParseOnly pulls the same events as a load and drops them: the time of
// a load less this one is what building (and freeing) the tree costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config_text.h"
#include "core/load/load.h"
#include "kerval/parser.h"

namespace {

// Records of five fields as a block sequence of block mappings, about
// `target_bytes` long.
std::string records_text(size_t target_bytes) {
  static const char* const kCities[] = {"Lisbon", "Osaka", "Denver", "Nairobi", "Oslo"};
  std::string out;
  out.reserve(target_bytes + 128);
  for (size_t i = 0; out.size() < target_bytes; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "%06zu", i % 1000000);
    const size_t score = i * 7919 % 10007;
    out += "- id: " + std::to_string(i) + "\n";
    out += "  name: user-" + std::string(id) + " " + kCities[i % 5] + "\n";
    out += "  email: user" + std::to_string(i) + "@example.org\n";
    out += std::string("  active: ") + (i % 4 != 0 ? "true" : "false") + "\n";
    char score_text[32];
    std::snprintf(score_text, sizeof score_text, "%zu.%02zu", score / 100, score % 100);
    out += "  score: " + std::string(score_text) + "\n";
  }
  return out;
}

// range(0): the size; range(1): resolve merges; range(2): 1 for the records
// text, 0 for the config text.
std::string bench_text(const benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  return state.range(2) != 0 ? records_text(size) : vesk_bench::config_text(size);
}

void BM_LoadDocument(benchmark::State& state) {
  const std::string text = bench_text(state);
  for (auto _ : state) {
    vesk::Result<vesk::Node, vesk::LoadError> tree =
        vesk::load_document(text, state.range(1) != 0, 1000, false);
    if (!tree.ok()) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_LoadDocument)
    ->Args({1 << 20, 0, 0})
    ->Args({5 << 20, 0, 0})
    ->Args({5 << 20, 1, 0})
    ->Args({5 << 20, 0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
  const std::string text = bench_text(state);
  for (auto _ : state) {
    kerval::TextParser parser(text);
    for (;;) {
      kerval::Expected<kerval::Event> event = parser.pull_event();
      if (!event.ok()) {
        state.SkipWithError("parse failed");
        return;
      }
      benchmark::DoNotOptimize(parser.anchor_name(event->anchor_id));
      if (event->kind == kerval::EventKind::StreamEnd) break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_ParseOnly)->Args({5 << 20, 0, 0})->Args({5 << 20, 0, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
