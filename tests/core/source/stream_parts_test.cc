// A stream cut into its documents' texts: the parts join to the stream, and
// each loads alone as its document, its tree's ranges and comments those of
// the stream's tree moved back to the part's start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/load/load.h"
#include "core/source/stream_parts.h"
#include "core/tree/moved_ranges.h"
#include "suite_corpus.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Loads every document of the stream and asks stream_parts for exactly as many parts as there are
// roots, then cuts each part out as the bytes from its start up to its end; a failed load or a
// refused cut comes back as a single marker string, so a case can expect a failure as its parts.
std::vector<std::string> parts_of(const std::string& text) {
  auto roots = load_all_documents(text, true, 1000, true);
  if (!roots.ok()) return {"(does not load)"};
  std::optional<std::vector<StreamPart>> parts = stream_parts(text, roots.value().size());
  if (!parts) return {"(no parts)"};
  std::vector<std::string> out;
  for (const StreamPart& part : *parts) out.push_back(text.substr(part.start, part.end - part.start));
  return out;
}

TEST(StreamParts, EachDocumentTakesItsOwnLines) {
  struct Case {
    std::string text;
    std::vector<std::string> parts;
  };
  // Each case lists the exact texts of its parts in order; joined, they give the case's text back
  // byte for byte, byte-order mark, CR and CRLF line breaks included.
  const Case cases[] = {
      {"a: 1\n", {"a: 1\n"}},
      {"# only a comment\n", {"# only a comment\n"}},
      {"\xEF\xBB\xBF# head\n---\na: 1\n---\nb: 2\n",
       {"\xEF\xBB\xBF# head\n---\na: 1\n", "---\nb: 2\n"}},
      // The comment lines between two documents go with the next; what
      // stands on a document's last line stays with it.
      {"a: 1  # one\n...\n# about b\n---\nb: 2\n...  # end\n# tail\n",
       {"a: 1  # one\n...\n", "# about b\n---\nb: 2\n...  # end\n# tail\n"}},
      {"--- x\n--- y\n", {"--- x\n", "--- y\n"}},
      {"a\n...\nb\n", {"a\n...\n", "b\n"}},
      {"a\n...\n...\n---\nb\n", {"a\n...\n", "...\n---\nb\n"}},
      {"---\n---\n---\n", {"---\n", "---\n", "---\n"}},
      {"a: 1\n...\n%YAML 1.2\n%TAG !e! tag:e,2000:\n--- !e!x\nb\n",
       {"a: 1\n...\n", "%YAML 1.2\n%TAG !e! tag:e,2000:\n--- !e!x\nb\n"}},
      {"a: 1\r\n---\r\nb: 2\r\n...\r\n", {"a: 1\r\n", "---\r\nb: 2\r\n...\r\n"}},
      {"a: 1\r---\rb: 2", {"a: 1\r", "---\rb: 2"}},
      {"--- |\n  x\n\n--- >-\n  y\n", {"--- |\n  x\n\n", "--- >-\n  y\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parts_of(c.text), c.parts) << c.text;
  // Asking for more parts than the text holds documents gives no parts at all, not a partial list.
  EXPECT_FALSE(stream_parts("a: 1\n---\nb: 2\n", 3));
  // A stream that loads can still be refused a cut; parts_of then returns its marker.
  EXPECT_EQ(parts_of("a\n...\n\xC2\x85"), std::vector<std::string>{"(no parts)"});
  EXPECT_FALSE(stream_parts("a: [\n", 1));
}

// Where two trees of the same shape differ in the ranges, comments and
// merge records they hold, or "" when they do not.
std::string placed_differently(const Node& a, const Node& b, const std::string& at = "/") {
  if (a.kind() != b.kind()) return at + ": kinds";
  const NodeMeta* ma = a.meta();
  const NodeMeta* mb = b.meta();
  // Only the first tree's metadata is tested for presence; the caller has already checked with
  // node_eq that both trees have the same shape.
  if (ma != nullptr) {
    if (!(ma->source_range == mb->source_range)) return at + ": ranges";
    if (ma->comment() != mb->comment()) return at + ": comments";
    const MergeRecord* ra = ma->merge_record();
    const MergeRecord* rb = mb->merge_record();
    if ((ra == nullptr) != (rb == nullptr) || (ra != nullptr && !(*ra == *rb))) {
      return at + ": merge records";
    }
  }
  if (const Alias* alias = a.as_alias()) {
    if (alias->key_range != b.as_alias()->key_range) return at + ": alias key ranges";
  }
  if (const Mapping* m = a.as_mapping()) {
    const Mapping& other = *b.as_mapping();
    if (m->pairs.size() != other.pairs.size()) return at + ": sizes";
    auto there = other.pairs.begin();
    size_t i = 0;
    for (auto here = m->pairs.begin(); here != m->pairs.end(); ++here, ++there, ++i) {
      // The path names each pair by its index, with "k/" for its key, so a mismatch in the key of
      // the root's third pair reads "/2k/: ranges".
      const std::string where = at + std::to_string(i);
      std::string why = placed_differently(*here.key(), *there.key(), where + "k/");
      if (why.empty()) why = placed_differently(here->second, there->second, where + "/");
      if (!why.empty()) return why;
    }
  } else if (const Sequence* s = a.as_sequence()) {
    const Sequence& other = *b.as_sequence();
    if (s->items.size() != other.items.size()) return at + ": sizes";
    for (size_t i = 0; i < s->items.size(); ++i) {
      std::string why = placed_differently(s->items[i], other.items[i], at + std::to_string(i) + "/");
      if (!why.empty()) return why;
    }
  }
  return "";
}

// Binary mode keeps CR bytes as they are, so CRLF streams reach the loader unchanged.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What goes wrong with the parts of `text`, or "" when nothing does.
std::string check_parts(const std::string& text, bool resolve_merges) {
  auto stream = load_all_documents(text, resolve_merges, 1000, true);
  // A stream that does not load says nothing about parts, so it counts as passing.
  if (!stream.ok()) return "";
  std::vector<Node>& roots = stream.value();
  std::optional<std::vector<StreamPart>> parts = stream_parts(text, roots.size());
  // A stream with no documents must give no parts.
  if (roots.empty()) return parts ? "parts of no document" : "";
  if (!parts) return "no parts";
  std::string joined;
  for (size_t i = 0; i < parts->size(); ++i) {
    const StreamPart& part = (*parts)[i];
    const std::string own = text.substr(part.start, part.end - part.start);
    joined += own;
    auto alone = load_all_documents(own, resolve_merges, 1000, true);
    if (!alone.ok()) return "part " + std::to_string(i) + " does not load alone";
    if (alone.value().size() != 1) return "part " + std::to_string(i) + " is not one document";
    // The parts are first compared as values; only then are their positions compared.
    if (!node_eq(alone.value()[0], roots[i])) return "part " + std::to_string(i) + " differs";
    // Shifts the stream tree's ranges down by the part's start, in place, so they line up with the
    // part loaded alone from offset 0; a part starting at byte 12 turns a range 12 to 16 into 0 to
    // 4.
    move_source_ranges_back(roots[i], part.start);
    const std::string why = placed_differently(roots[i], alone.value()[0]);
    if (!why.empty()) return "part " + std::to_string(i) + " at " + why;
  }
  return joined == text ? "" : "the parts do not join to the text";
}

TEST(StreamParts, EverySuiteStreamLoadsPartByPart) {
  VESK_NEEDS_SUITE_CORPUS();
  std::vector<std::string> failures;
  size_t streams = 0;
  for (const auto& entry : fs::recursive_directory_iterator(VESK_TEST_SUITE_DIR)) {
    if (!entry.is_regular_file() || entry.path().filename() != "in.yaml") continue;
    const std::string text = read_file(entry.path());
    ++streams;
    // Every stream is checked twice, with merge keys resolved and kept as written, since the two
    // loads record ranges and merges differently.
    for (const bool merges : {false, true}) {
      const std::string why = check_parts(text, merges);
      if (!why.empty()) {
        failures.push_back(entry.path().parent_path().filename().string() + ": " + why);
      }
    }
  }
  // Without this check, a directory with no in.yaml files would pass with no failures.
  EXPECT_GT(streams, 0u);
  std::string list;
  for (const std::string& f : failures) list += "  " + f + "\n";
  EXPECT_TRUE(failures.empty()) << list;
}

TEST(StreamParts, MergeKeysAndAliasKeysKeepTheirPlaces) {
  // Three documents: the second merges an anchored flow mapping and the third uses an alias as a
  // key, so merge records and alias key ranges must move back with their part.
  const std::string text =
      "x: 1\n---\nbase: &b {a: 1}\nuse:\n  <<: *b\n  c: 2\n---\n&k k: 1\n*k : 2\n";
  EXPECT_EQ(check_parts(text, true), "");
  EXPECT_EQ(check_parts(text, false), "");
}

}  // namespace
}  // namespace vesk
