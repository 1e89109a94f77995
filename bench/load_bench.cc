// Loading throughput of the document core: generated config-like text of a
// few MB into a tree, with and without merge resolution. Loading must stay
// linear in the input, so the rate should not fall as the text grows.
//
// BM_BuildTree times the tree builder alone: the events are parsed once
// beforehand and fed again on every iteration, so its rate (in MB of the
// source text) leaves the parser out.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "config_text.h"
#include "core/load.h"
#include "core/tree_builder.h"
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

void BM_BuildTree(benchmark::State& state) {
  const std::string text = vesk_bench::config_text(static_cast<size_t>(state.range(0)));
  // Every event with the anchor name the parser gave it, kept beyond the
  // parser's life.
  std::vector<std::pair<kerval::Event, std::string>> events;
  kerval::TextParser parser(text);
  for (;;) {
    kerval::Expected<kerval::Event> event = parser.pull_event();
    if (!event.ok()) {
      state.SkipWithError("parse failed");
      return;
    }
    std::string anchor(parser.anchor_name(event->anchor_id));
    const bool last = event->kind == kerval::EventKind::StreamEnd;
    events.emplace_back(std::move(*event), std::move(anchor));
    if (last) break;
  }
  for (auto _ : state) {
    vesk::TreeBuilder builder(text, 1000, false);
    builder.set_collect_documents(false);
    for (const auto& [event, anchor] : events) builder.build_from_event(event, anchor);
    benchmark::DoNotOptimize(builder.root());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_BuildTree)->Arg(5 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
