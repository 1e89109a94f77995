// Loading throughput of the document core: generated config-like text of a
// few MB into a tree, with and without merge resolution. Loading must stay
// linear in the input, so the rate should not fall as the text grows.
//
// BM_ParseOnly pulls the same events as a load and drops them: the time of
// a load less this one is what building (and freeing) the tree costs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "config_text.h"
#include "core/load.h"
#include "kerval/parser.h"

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

void BM_ParseOnly(benchmark::State& state) {
  const std::string text = vesk_bench::config_text(static_cast<size_t>(state.range(0)));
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

BENCHMARK(BM_ParseOnly)->Arg(5 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
