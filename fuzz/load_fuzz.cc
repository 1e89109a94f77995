// Loading, with and without merge keys and duplicate keys, and what is
// done with loaded trees: a clone equals its original, hashes alike and
// has the same debug text; loading one document gives the last tree of
// loading them all, or the same failure; a stream cut into its documents'
// parts gives parts that join to the text and each load alone as their
// document, ranges moved to the part's start.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/load/load.h"
#include "core/source/stream_parts.h"
#include "core/tree/moved_ranges.h"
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

// Whether two trees of equal content hold the same ranges everywhere.
bool same_ranges(const vesk::Node& a, const vesk::Node& b) {
  if (a.kind() != b.kind()) return false;
  if (a.meta() != nullptr && !(a.meta()->source_range == b.meta()->source_range)) return false;
  if (const vesk::Alias* alias = a.as_alias()) return alias->key_range == b.as_alias()->key_range;
  if (const vesk::Mapping* m = a.as_mapping()) {
    const vesk::Mapping& other = *b.as_mapping();
    if (m->pairs.size() != other.pairs.size()) return false;
    auto there = other.pairs.begin();
    for (auto here = m->pairs.begin(); here != m->pairs.end(); ++here, ++there) {
      if (!same_ranges(*here.key(), *there.key()) || !same_ranges(here->second, there->second)) {
        return false;
      }
    }
  } else if (const vesk::Sequence* s = a.as_sequence()) {
    const vesk::Sequence& other = *b.as_sequence();
    if (s->items.size() != other.items.size()) return false;
    for (size_t i = 0; i < s->items.size(); ++i) {
      if (!same_ranges(s->items[i], other.items[i])) return false;
    }
  }
  return true;
}

void check_parts(std::string_view text) {
  std::vector<vesk::DocumentPlace> places;
  auto all = vesk::load_all_documents(text, false, kMaxDepth, true, places);
  if (!all.ok() || all.value().empty()) return;
  const auto parts = vesk::stream_parts(text, places, all.value().size());
  // (None leaves each document the whole text: a stream whose parts would
  // not load alone, such as one with a document of U+0085 alone.)
  if (!parts) return;
  std::string joined;
  for (size_t i = 0; i < parts->size(); ++i) {
    const vesk::StreamPart& part = (*parts)[i];
    const std::string_view own = text.substr(part.start, part.end - part.start);
    joined += own;
    const auto alone = vesk::load_all_documents(own, false, kMaxDepth, true);
    if (!alone.ok() || alone.value().size() != 1 ||
        !vesk::node_eq(alone.value()[0], all.value()[i])) {
      vesk_fuzz::fail("each part loads alone as its document",
                      "part " + std::to_string(i) + ": \"" + vesk_fuzz::escaped(own) + "\"",
                      text);
    }
    vesk::move_source_ranges_back(all.value()[i], part.start);
    if (!same_ranges(all.value()[i], alone.value()[0])) {
      vesk_fuzz::fail("a document's ranges moved to its part are those of the part alone",
                      "part " + std::to_string(i), text);
    }
  }
  if (joined != text) vesk_fuzz::fail("the parts join to the text", "", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_load(text, true, false);
  check_load(text, true, true);
  check_load(text, false, false);
  check_parts(text);
  return 0;
}
