// Load -> emit -> load: every document of a text that loads is written
// under several option sets and read back, and must come back as the same
// tree (tests/core/emit_test_util.h says what "the same" forgives).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/load/load.h"
#include "emit_test_util.h"
#include "fuzz_check.h"

namespace {

// The trees are compared recursively; this depth keeps that on the stack.
constexpr uint64_t kMaxDepth = 200;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool merges : {false, true}) {
    const auto documents = vesk::load_all_documents(text, merges, kMaxDepth, false);
    if (!documents.ok()) return 0;
    for (const vesk::testing::NamedOptions& set : vesk::testing::option_sets()) {
      for (const vesk::Node& document : documents.value()) {
        const std::string d = vesk::testing::round_trip_difference(document, set.options);
        if (!d.empty()) {
          vesk_fuzz::fail("emitted text reads back as the same tree",
                          std::string(set.name) + (merges ? " (merged)" : "") + ": " + d, text);
        }
      }
    }
  }
  return 0;
}
