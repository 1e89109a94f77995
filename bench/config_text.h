// Generated config-like YAML for the parser benchmarks.
#ifndef VESK_BENCH_CONFIG_TEXT_H_
#define VESK_BENCH_CONFIG_TEXT_H_

#include <cstddef>
#include <string>

namespace vesk_bench {

// About `target_bytes` of block-style configuration: services with nested
// mappings, lists of hosts and ports, quoted and plain strings, numbers,
// booleans, a few flow collections and comments. Deterministic.
std::string config_text(size_t target_bytes);

}  // namespace vesk_bench

#endif  // VESK_BENCH_CONFIG_TEXT_H_
