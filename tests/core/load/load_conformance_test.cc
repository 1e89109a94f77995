// Every case of the YAML conformance suite that has an `in.json` loads into
// trees whose structure and scalar texts match it. Values are compared as
// text: a JSON number, boolean or null matches a scalar whose text reads as
// that value; schemas come later.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/load/load.h"
#include "core/scalars/number_reading.h"
#include "core/tree/walk_keys.h"
#include "suite_corpus.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Cases whose trees differ from in.json on purpose, each with its reason.
const std::map<std::string, std::string>& differences_by_design() {
  static const std::map<std::string, std::string> differences = {
      // A stream without any document (only comments, or only a "..."
      // marker) loads as one null document, so that parsing such a file
      // still yields a document; the suite sees no document at all.
      {"8G76", "comment-only stream is one null document"},
      {"98YD", "comment-only stream is one null document"},
      {"HWV9", "a lone \"...\" is one null document"},
      {"QT73", "comment-only stream is one null document"},
      // An invalid case the parser accepts (one of its own listed
      // deviations): a tab at column 0 continuing a quoted value of a
      // top-level mapping is read as a blank.
      {"DK95/01", "invalid, but the parser accepts the tab"},
  };
  return differences;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool read_json_stream(const std::string& text, std::vector<json>& out) {
  std::istringstream in(text);
  for (;;) {
    in >> std::ws;
    if (in.peek() == EOF) return true;
    try {
      json value;
      in >> value;
      out.push_back(std::move(value));
    } catch (const json::exception&) {
      return false;
    }
  }
}

bool text_reads_as_number(std::string_view text, const json& number) {
  const double want = number.get<double>();
  if (auto f = read_float(text)) return *f == want;
  for (auto [prefix, base] : {std::pair{"0x", 16}, std::pair{"0o", 8}}) {
    if (text.starts_with(prefix)) {
      if (auto i = read_integer(text.substr(2), base)) return static_cast<double>(*i) == want;
    }
  }
  return false;
}

// Compares one tree with its JSON value; aliases are followed to the most
// recent node anchored with their name (document order). Recursive: the
// suite's documents are small.
class TreeMatcher {
 public:
  bool match(const Node& node, const json& want, std::string& why) {
    if (const NodeMeta* meta = node.meta(); meta && meta->anchor()) anchors_[*meta->anchor()] = &node;
    if (const Alias* alias = node.as_alias()) {
      auto found = anchors_.find(alias->name);
      if (found == anchors_.end()) return fail(why, "unknown alias " + alias->name);
      return match(*found->second, want, why);
    }
    if (node.as_null() != nullptr) return want.is_null() || fail(why, "null vs " + want.dump());
    if (const Scalar* s = node.as_scalar()) {
      std::string_view text = s->value.view();
      const bool plain = s->style == ScalarNotation::Plain;
      if (want.is_string()) return text == want.get<std::string>() || fail(why, "text " + std::string(text) + " vs " + want.dump());
      if (want.is_null() && plain && (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL")) return true;
      if (want.is_boolean() && plain && text == (want.get<bool>() ? "true" : "false")) return true;
      if (want.is_number() && plain && text_reads_as_number(text, want)) return true;
      return fail(why, "scalar " + std::string(text) + " vs " + want.dump());
    }
    if (const Sequence* seq = node.as_sequence()) {
      if (!want.is_array() || want.size() != seq->items.size()) return fail(why, "sequence vs " + want.dump());
      for (size_t i = 0; i < seq->items.size(); ++i) {
        if (!match(seq->items[i], want[i], why)) return false;
      }
      return true;
    }
    const Mapping& m = *node.as_mapping();
    if (!want.is_object() || want.size() != m.pairs.size()) return fail(why, "mapping vs " + want.dump());
    for (const auto& pair : m.pairs) {
      const PairKey key = key_of(pair);
      const Node& value = pair.second;
      std::string key_text;
      const Node* key_node = key.get();
      if (const Alias* alias = key->as_alias()) {
        auto target = anchors_.find(alias->name);
        if (target == anchors_.end()) return fail(why, "unknown alias " + alias->name);
        key_node = target->second;
      }
      if (const Scalar* k = key_node->as_scalar()) {
        key_text = std::string(k->value.view());
      } else if (key_node->as_null() != nullptr) {
        key_text = "";
      } else {
        return fail(why, "complex key");
      }
      if (const NodeMeta* meta = key->meta(); meta && meta->anchor()) {
        anchors_[*meta->anchor()] = keys_.hold(pair);
      }
      auto found = want.find(key_text);
      if (found == want.end() && key_text == "~") found = want.find("");
      if (found == want.end() && key_text == "~") found = want.find("null");
      if (found == want.end()) return fail(why, "missing key " + key_text);
      if (!match(value, *found, why)) return false;
    }
    return true;
  }

 private:
  static bool fail(std::string& why, std::string text) {
    why = std::move(text);
    return false;
  }
  WalkKeys keys_;
  std::map<std::string, const Node*> anchors_;
};

TEST(LoadConformance, SuiteCasesWithJson) {
  VESK_NEEDS_SUITE_CORPUS();
  const fs::path root = VESK_TEST_SUITE_DIR;
  std::error_code ec;
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    if (entry.is_regular_file() && entry.path().filename() == "in.json") {
      dirs.push_back(entry.path().parent_path());
    }
  }
  std::sort(dirs.begin(), dirs.end());
  ASSERT_FALSE(dirs.empty());

  size_t matched = 0;
  size_t refused = 0;
  std::vector<std::string> differing;
  for (const fs::path& dir : dirs) {
    const std::string id = fs::relative(dir, root).generic_string();
    const std::string yaml = read_file(dir / "in.yaml");
    const bool by_design = differences_by_design().contains(id);
    if (fs::exists(dir / "error")) {
      // A few invalid cases carry the JSON of the part before the error:
      // the load must fail, not produce that part.
      if (load_all_documents(yaml, false, 1000, false).ok()) {
        if (!by_design) differing.push_back(id + ": invalid, but loads");
      } else {
        ++refused;
        EXPECT_FALSE(by_design) << id << " is refused now: drop it from the differences";
      }
      continue;
    }
    std::vector<json> want;
    if (!read_json_stream(read_file(dir / "in.json"), want)) {
      differing.push_back(id + ": in.json does not read");
      continue;
    }
    Result<std::vector<Node>, LoadError> got = load_all_documents(yaml, false, 1000, false);
    std::string why;
    bool same = false;
    if (!got.ok()) {
      why = fmt_load_error(got.error());
    } else if (got.value().size() != want.size()) {
      why = std::to_string(got.value().size()) + " documents, want " + std::to_string(want.size());
    } else {
      same = true;
      for (size_t i = 0; i < want.size() && same; ++i) {
        TreeMatcher matcher;
        same = matcher.match(got.value()[i], want[i], why);
      }
    }
    if (same) {
      ++matched;
      EXPECT_FALSE(by_design) << id << " matches now: drop it from the differences";
    } else if (!by_design) {
      differing.push_back(id + ": " + why);
    }
  }
  std::string list;
  for (const std::string& d : differing) list += "  " + d + "\n";
  EXPECT_TRUE(differing.empty()) << differing.size() << " cases differ:\n" << list;
  EXPECT_EQ(matched + refused + differences_by_design().size(), dirs.size());
  std::cout << "[ suite    ] " << dirs.size() << " cases with in.json: " << matched
            << " match, " << refused << " invalid ones refused, "
            << differences_by_design().size() << " differ by design\n";
}

}  // namespace
}  // namespace vesk
