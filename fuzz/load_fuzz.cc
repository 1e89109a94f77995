// Loading, with and without merge keys and duplicate keys, and what is
// done with loaded trees: a clone equals its original, hashes alike and
// has the same debug text; loading one document gives the last tree of
// loading them all, or the same failure.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/load/load.h"
#include "core/tree/keyed_hasher.h"
#include "core/tree/node.h"
#include "fuzz_check.h"

namespace {

// Deep enough for every real document, shallow enough that the recursive
// checks below cannot exhaust the stack.
constexpr uint64_t kMaxDepth = 200;

void check_clone(const vesk::Node& node, std::string_view text) {
  const vesk::Node copy = vesk::clone_node(node);
  if (!vesk::node_eq(node, copy)) vesk_fuzz::fail("a clone equals its original", "", text);
  if (!vesk::node_eq(node, node)) vesk_fuzz::fail("a tree equals itself", "", text);
  if (vesk::node_hash(1, 2, node) != vesk::node_hash(1, 2, copy)) {
    vesk_fuzz::fail("a clone hashes like its original", "", text);
  }
  const std::string original_text = vesk::node_debug_text(node);
  const std::string copy_text = vesk::node_debug_text(copy);
  if (original_text != copy_text) {
    vesk_fuzz::fail("a clone has its original's debug text",
                    "original: " + original_text + "\nclone: " + copy_text, text);
  }
  if (vesk::count_nodes(node) != vesk::count_nodes(copy)) {
    vesk_fuzz::fail("a clone has as many nodes as its original", "", text);
  }
}

void check_load(std::string_view text, bool merges, bool duplicates) {
  const auto all = vesk::load_all_documents(text, merges, kMaxDepth, duplicates);
  const auto last = vesk::load_document(text, merges, kMaxDepth, duplicates);
  // Merge keys are resolved only in the documents a load returns: a bad
  // "<<" in an earlier document fails loading all, not loading the last
  // (whose own merges went well, and the text loads without merges).
  if (merges && !all.ok() && last.ok() &&
      vesk::load_all_documents(text, false, kMaxDepth, duplicates).ok()) {
    return;
  }
  if (all.ok() != last.ok()) {
    vesk_fuzz::fail("loading one document fails exactly when loading all does",
                    all.ok() ? vesk::fmt_load_error(last.error())
                             : vesk::fmt_load_error(all.error()),
                    text);
  }
  if (!all.ok()) {
    const std::string a = vesk::fmt_load_error(all.error());
    const std::string b = vesk::fmt_load_error(last.error());
    if (a != b) vesk_fuzz::fail("both loads fail alike", "all: " + a + "\none: " + b, text);
    return;
  }
  for (const vesk::Node& document : all.value()) check_clone(document, text);
  if (!all.value().empty()) {
    const vesk::Node& expected = all.value().back();
    if (!vesk::node_eq(expected, last.value()) ||
        vesk::node_debug_text(expected) != vesk::node_debug_text(last.value())) {
      vesk_fuzz::fail("loading one document gives the last of all",
                      "all: " + vesk::node_debug_text(expected) +
                          "\none: " + vesk::node_debug_text(last.value()),
                      text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_load(text, true, false);
  check_load(text, true, true);
  check_load(text, false, false);
  return 0;
}
