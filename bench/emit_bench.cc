// Emit throughput: a config-like tree (loaded once from generated text)
// written back as YAML, reported as bytes of output per second, with the
// default options and with sorted keys and a narrow width.
#include <benchmark/benchmark.h>

#include <string>

#include "config_text.h"
#include "core/emit/emitter.h"
#include "core/load/load.h"

namespace {

const vesk::Node& bench_tree() {
  static const vesk::Node tree = [] {
    const std::string text = vesk_bench::config_text(4 << 20);
    vesk::Result<vesk::Node, vesk::LoadError> loaded =
        vesk::load_document(text, false, 1000, true);
    return loaded.ok() ? std::move(loaded).value() : vesk::Node();
  }();
  return tree;
}

void run(benchmark::State& state, const vesk::EmitOptions& options) {
  const vesk::Node& tree = bench_tree();
  size_t bytes = 0;
  for (auto _ : state) {
    vesk::Result<std::string, vesk::EmitError> text = vesk::emit_document(tree, options);
    if (!text.ok()) {
      state.SkipWithError("emit failed");
      return;
    }
    bytes = text.value().size();
    benchmark::DoNotOptimize(text.value().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_EmitDefaults(benchmark::State& state) { run(state, vesk::EmitOptions{}); }
BENCHMARK(BM_EmitDefaults)->Unit(benchmark::kMillisecond);

void BM_EmitSortedNarrow(benchmark::State& state) {
  vesk::EmitOptions options;
  options.sort_keys = true;
  options.width = 40;
  run(state, options);
}
BENCHMARK(BM_EmitSortedNarrow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
