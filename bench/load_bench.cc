// Loading throughput of the document core: generated config-like text of a
// few MB into a tree, with and without merge resolution. Loading must stay
// linear in the input, so the rate should not fall as the text grows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "config_text.h"
#include "core/load.h"

namespace {

void BM_LoadDocument(benchmark::State& state) {
  const std::string text = vesk_bench::config_text(static_cast<size_t>(state.range(0)));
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
    ->Args({1 << 20, 0})
    ->Args({5 << 20, 0})
    ->Args({5 << 20, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
