// Generated record-shaped YAML for the parser benchmarks.
#ifndef VESK_BENCH_RECORDS_TEXT_H_
#define VESK_BENCH_RECORDS_TEXT_H_

#include <string>

namespace vesk_bench {

// 40,000 records of five keys as a block sequence of block mappings, the
// shape of bench_texts.records_text (about 4 MB): the JSON-shaped data of
// many small mappings. Deterministic.
const std::string& records_text();

}  // namespace vesk_bench

#endif  // VESK_BENCH_RECORDS_TEXT_H_
