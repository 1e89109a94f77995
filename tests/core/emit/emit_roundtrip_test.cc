// Emitted text reads back as the tree it was written from: every valid
// case of the YAML test suite is loaded, emitted under several option sets
// and loaded again, and random trees of awkward content are emitted under
// random options; the trees must agree (emit_test_util.h says what
// agreeing allows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/emit/emitter.h"
#include "core/load/load.h"
#include "emit_test_util.h"
#include "suite_corpus.h"
#include "tree_test_util.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// Valid suite cases whose trees do not come back, each with its reason.
// A listed case that starts to round-trip fails the test: unlist it.
//
// None is listed today: every valid case comes back under every option set.
// What the comparison forgives is what no case can keep (emitter.h):
// comments (they come back wherever the loader attaches their lines), a
// scalar style that cannot carry its text where it stands (a plain text
// with ':' or '#' is quoted), the flow style of an empty block collection,
// and a Null root (a blank document), which comes back as the plain scalar
// "null".
const std::map<std::string, std::string>& cannot_round_trip() {
  static const std::map<std::string, std::string> cases = {};
  return cases;
}

struct SuiteCase {
  std::string id;
  fs::path dir;
};

void PrintTo(const SuiteCase& c, std::ostream* os) { *os << c.id; }

std::vector<SuiteCase> valid_suite_cases() {
  std::vector<SuiteCase> cases;
  const fs::path root = VESK_TEST_SUITE_DIR;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return cases;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root, ec)) {
    if (!entry.is_regular_file() || entry.path().filename() != "in.yaml") continue;
    const fs::path dir = entry.path().parent_path();
    if (fs::exists(dir / "error")) continue;
    cases.push_back({fs::relative(dir, root).generic_string(), dir});
  }
  std::sort(cases.begin(), cases.end(),
            [](const SuiteCase& a, const SuiteCase& b) { return a.id < b.id; });
  return cases;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first option set under which one of the case's documents does not
// come back, with the difference; empty when all do.
std::string case_difference(const std::string& input) {
  Result<std::vector<Node>, LoadError> documents = load_all_documents(input, false, 10000, true);
  if (!documents.ok()) return "load failed: " + fmt_load_error(documents.error());
  for (const NamedOptions& set : option_sets()) {
    for (size_t i = 0; i < documents.value().size(); ++i) {
      std::string d = round_trip_difference(documents.value()[i], set.options);
      if (!d.empty()) {
        return std::string(set.name) + ", document " + std::to_string(i) + ": " + d;
      }
    }
  }
  return "";
}

// Repeated keys whose later value wins must not leave an alias without its
// anchor, nor put an alias before its anchor: the emitted text reloads.
TEST(EmitRoundTripRepeatedKeys, AnchorsSurviveReplacedValues) {
  const char* const inputs[] = {
      "\n: &a\n: *a\n",
      "a: &x 1\na: *x\n",
      "a: 1\nb: &x 2\na: *x\n",
      "a: &x 1\nb: *x\na: 2\n",
      "a: &x 1\na: 2\nb: *x\n",
      "&k a: 1\nb: *k\na: 2\n",
      "x0: &x A\na: 1\nb: *x\na: &x B\nc: *x\n",
      "a: [&x 1, &y 2]\nb: *y\na: *x\nc: *x\n",
      "m: {a: &x {p: 1}, b: [*x], a: {q: *x}}\n",
      "~: &n [1]\n~: [*n, *n]\n",
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    EXPECT_EQ(case_difference(input), "");
  }
}

class EmitRoundTripSuite : public ::testing::TestWithParam<SuiteCase> {};

TEST_P(EmitRoundTripSuite, ReadsBackAsTheSameTree) {
  const SuiteCase& c = GetParam();
  const std::string difference = case_difference(read_file(c.dir / "in.yaml"));
  auto listed = cannot_round_trip().find(c.id);
  if (listed != cannot_round_trip().end()) {
    EXPECT_NE(difference, "") << "listed as not round-tripping but does now: unlist it";
    GTEST_SKIP() << listed->second;
  }
  EXPECT_EQ(difference, "");
}

std::string case_name(const ::testing::TestParamInfo<SuiteCase>& info) {
  std::string name = "case_" + info.param.id;
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

TEST(EmitRoundTripCorpus, CorpusIsPresent) {
  VESK_NEEDS_SUITE_CORPUS();
  EXPECT_FALSE(valid_suite_cases().empty());
}

INSTANTIATE_TEST_SUITE_P(EmitRoundTrip, EmitRoundTripSuite,
                         ::testing::ValuesIn(valid_suite_cases()), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EmitRoundTripSuite);

}  // namespace
}  // namespace vesk::testing

namespace vesk::testing {
namespace {

// Random trees with awkward content, emitted under random options: each
// must read back as itself. A failing tree is reported with its seed and
// its emitted text.
class RandomTreeMaker {
 public:
  explicit RandomTreeMaker(uint64_t seed) : rng_(seed) {}

  Node tree() {
    anchors_.clear();
    next_anchor_ = 0;
    return node(0, false);
  }

 private:
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance(size_t percent) { return pick(100) < percent; }

  std::string text() {
    static const std::string_view pieces[] = {
        "a", "word", "x y", " ", "  ", "\t", "\n", "\n\n", "\r\n", "\r", "#", " #", "# ",
        ":", ": ", " :", "- ", "-", "? ", "?", "'", "\"", "\\", ",", "[", "]", "{", "}",
        "&", "*", "!", "|", ">", "%", "@", "`", "~", "null", "true", "12", "-3", "0x1f",
        ".inf", "1.5", "---", "...", "--- ", "... ", "\u00e9", "\u3000", "\u00a0",
        "\u2028", "\u0085", "\ufeff", "\x07", "\x7f", std::string_view("\0", 1),
        "<<", "=", "  lead", "trail  ", "\x1b", "\U0001F600", "\u2029", "\u200b", "\v",
        "\f", " \t", "-\t", "?\t", ":\t", "\t#", "%YAML", "\n---\n", "\n...\n", "\n- ",
        "\n# ", "\n  ", "\n\t",
    };
    std::string out;
    if (chance(30)) {
      // Prose that may stay plain: words of letters, non-ASCII letters and
      // inner punctuation between single blanks, now and then a run of
      // blanks or another kind of space.
      static const std::string_view seps[] = {" ", " ", " ", " ", " ", "  ", "\t", " \u3000",
                                              "\u00a0", " - ", " ? ", " :x", " !", " #x"};
      const size_t words = 1 + pick(40);
      for (size_t w = 0; w < words; ++w) {
        if (w > 0) out += seps[pick(std::size(seps))];
        const size_t letters = 1 + pick(12);
        for (size_t i = 0; i < letters; ++i) {
          const size_t r = pick(30);
          out += r < 26 ? std::string(1, static_cast<char>('a' + r))
                 : r == 26 ? std::string("\u00e9")
                 : r == 27 ? std::string("\U0001F600")
                 : r == 28 ? std::string("'")
                           : std::string("-");
        }
      }
      return out;
    }
    const size_t count = pick(8);
    for (size_t i = 0; i < count; ++i) {
      const size_t r = pick(std::size(pieces) + 6);
      if (r < std::size(pieces)) {
        out += pieces[r];
      } else if (r == std::size(pieces)) {
        out += std::string(20 + pick(150), static_cast<char>('a' + pick(26)));
      } else {
        // Prose: words and single spaces, so folding has work.
        const size_t words = 1 + pick(30);
        for (size_t w = 0; w < words; ++w) {
          if (w > 0) out += ' ';
          out += std::string(1 + pick(9), static_cast<char>('a' + pick(26)));
        }
      }
    }
    return out;
  }

  void properties(NodeMeta& meta) {
    if (chance(15)) {
      static const char* const shapes[] = {"n", "a:", "x*", "&", "-", "\u00e9", "?", "#"};
      meta.anchor() = shapes[pick(std::size(shapes))] + std::to_string(next_anchor_++);
      pending_anchor_ = *meta.anchor();
    }
    if (chance(10)) {
      static const Tag tags[] = {{"!", "t"}, {"!!", "str"}, {"!", ""}, {"!", "a b"},
                                 {"tag:example.com,2000:", "x"}, {"!!", "map"},
                                 {"!!", ""}, {"!", "a,b[c]{d}"}, {"tag:x", "%21!"}};
      meta.tag() = tags[pick(std::size(tags))];
    }
    if (chance(10)) {
      static const std::string_view comments[] = {"note", "multi\nline # x", "", "  spaced",
                                             "cr\rlf\r\nend", "- x: y", "\t|", "bell\x07",
                                             "nel\u0085x", "\ufeffbom", "ls\u2028x", "del\x7f",
                                             std::string_view("nul\0x", 5), "\v\f"};
      meta.comment() = Comment{SharedText(comments[pick(std::size(comments))]), chance(50)};
    }
  }

  Node scalar_node() {
    static const ScalarNotation styles[] = {ScalarNotation::Plain, ScalarNotation::SingleQuoted,
                                            ScalarNotation::DoubleQuoted, ScalarNotation::Literal,
                                            ScalarNotation::Folded};
    const std::string t = text();
    // Block scalars carry the chomping their text's final line feeds ask
    // for (Clip and Keep read one the same).
    const size_t body_end = t.find_last_not_of('\n');
    const size_t breaks = body_end == std::string::npos ? t.size() : t.size() - body_end - 1;
    ChompingMode chomping = static_cast<ChompingMode>(pick(3));
    if (!t.empty()) {
      chomping = breaks == 0                                 ? ChompingMode::Strip
                 : breaks == 1 && body_end != std::string::npos ? (chance(50) ? ChompingMode::Clip
                                                                              : ChompingMode::Keep)
                                                              : ChompingMode::Keep;
    }
    Scalar s{SharedText(t), styles[pick(5)], chomping, {}};
    properties(s.meta);
    return s;
  }

  Node node(size_t depth, bool is_key) {
    const size_t r = pick(100);
    Node made;
    if (r < 6 && !anchors_.empty()) {
      return Alias{anchors_[pick(anchors_.size())]};
    } else if (r < 10) {
      Null n;
      properties(n.meta);
      made = std::move(n);
    } else if (r < (depth >= 4 ? 100 : is_key ? 85 : 55)) {
      made = scalar_node();
    } else if (r < 78 || (is_key && r < 92)) {
      Mapping m;
      m.set_flow_style(chance(30));
      properties(m.meta);
      const std::string anchor = take_anchor();
      const size_t n = pick(5);
      // Keys differ in content: keys that differ only in style may have to
      // be written alike (an empty plain text needs quotes, a null is
      // written "null", collections inside flow ones are flow).
      std::set<std::string> key_texts;
      for (size_t i = 0; i < n; ++i) {
        const size_t anchors_before = anchors_.size();
        Node key = node(depth + 1, true);
        Node value = node(depth + 1, false);
        if (!key_texts.insert(signature(key)).second ||
            !m.pairs.insert({std::move(key), std::move(value)}).second) {
          anchors_.resize(anchors_before);  // the entry is dropped with its anchors
        }
      }
      made = std::move(m);
      publish(anchor);
      return made;
    } else {
      Sequence q;
      q.flow_style = chance(30);
      properties(q.meta);
      const std::string anchor = take_anchor();
      const size_t n = pick(5);
      for (size_t i = 0; i < n; ++i) q.items.push_back(node(depth + 1, false));
      made = std::move(q);
      publish(anchor);
      return made;
    }
    publish(take_anchor());
    return made;
  }

  // The content of a key without styles.
  static std::string signature(const Node& node) {
    if (const Scalar* s = node.as_scalar()) return "'" + std::string(s->value.view()) + "'";
    if (const Alias* a = node.as_alias()) return "*" + a->name;
    if (node.kind() == NodeKind::Null) return "'null'";
    std::string out = node.meta()->tag() ? fmt_tag(*node.meta()->tag()) : "";
    if (const Sequence* q = node.as_sequence()) {
      out += "[";
      for (const Node& item : q->items) out += signature(item) + ",";
      return out + "]";
    }
    out += "{";
    for (const auto& [key, value] : node.as_mapping()->pairs) {
      out += signature(key) + ":" + signature(value) + ",";
    }
    return out + "}";
  }

  std::string take_anchor() { return std::exchange(pending_anchor_, std::string()); }
  void publish(const std::string& anchor) {
    if (!anchor.empty()) anchors_.push_back(anchor);
  }

  std::mt19937_64 rng_;
  std::vector<std::string> anchors_;
  std::string pending_anchor_;
  size_t next_anchor_ = 0;
};

EmitOptions random_options(std::mt19937_64& rng) {
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  static const size_t widths[] = {0, 1, 2, 3, 5, 10, 20, 40, 80, 200};
  EmitOptions o;
  o.indent = pick(10);
  o.indent_mapping = pick(3) == 0 ? o.indent : pick(10);
  o.indent_sequence = pick(3) == 0 ? o.indent : pick(10);
  o.indent_offset = pick(3) == 0 ? pick(6) : 0;
  o.width = widths[pick(std::size(widths))];
  o.sort_keys = pick(3) == 0;
  o.explicit_start = pick(2) == 0;
  o.explicit_end = pick(2) == 0;
  return o;
}

std::string describe(const EmitOptions& o) {
  return "indent " + std::to_string(o.indent) + ", mapping " + std::to_string(o.indent_mapping) +
         ", sequence " + std::to_string(o.indent_sequence) + ", offset " +
         std::to_string(o.indent_offset) + ", width " + std::to_string(o.width) +
         (o.sort_keys ? ", sorted" : "") + (o.explicit_start ? ", ---" : "") +
         (o.explicit_end ? ", ..." : "");
}

// VESK_EMIT_PROBE_TREES and VESK_EMIT_PROBE_SEED widen or move the run
// (hundreds of thousands of trees pass).
TEST(EmitRoundTripRandom, RandomTreesReadBack) {
  size_t trees = 3000;
  uint64_t first_seed = 1;
  if (const char* n = std::getenv("VESK_EMIT_PROBE_TREES")) trees = std::stoul(n);
  if (const char* s = std::getenv("VESK_EMIT_PROBE_SEED")) first_seed = std::stoull(s);
  size_t failures = 0;
  for (uint64_t seed = first_seed; seed < first_seed + trees && failures < 20; ++seed) {
    RandomTreeMaker maker(seed);
    const Node tree = maker.tree();
    std::mt19937_64 rng(seed * 7919);
    const EmitOptions options = random_options(rng);
    const std::string d = round_trip_difference(tree, options);
    if (!d.empty()) {
      ++failures;
      ADD_FAILURE() << "seed " << seed << " (" << describe(options) << "): " << d
                    << "\ntree: " << shape(tree);
    }
    // The same tree rendered as one sequence item, and as one mapping
    // entry, spliced below keys at a column.
    const size_t level = seed % 3;
    std::string prefix;
    for (size_t i = 0; i < level; ++i) prefix += std::string(2 * i, ' ') + "k:\n";
    const Mapping* m = tree.as_mapping();
    const Node fallback_key = plain("key");
    const PairKey first_key = m != nullptr && !m->pairs.empty() ? m->pairs.begin().key() : PairKey();
    const Node& key = first_key ? *first_key : fallback_key;
    const Node& value = m != nullptr && !m->pairs.empty() ? m->pairs.begin()->second : tree;
    for (bool as_item : {true, false}) {
      Result<std::string, EmitError> part =
          as_item ? render_sequence_item(tree, 2 * level, level, BlockStyle{})
                  : render_mapping_entry(key, value, 2 * level, level, BlockStyle{});
      ASSERT_TRUE(part.ok());
      const std::string text = prefix + part.value();
      Result<Node, LoadError> back = load_document(text, false, 100000, true);
      std::string diff;
      if (!back.ok()) {
        diff = "reload failed: " + fmt_load_error(back.error());
      } else {
        const Node* at = &back.value();
        for (size_t i = 0; i < level && at != nullptr; ++i) at = lookup(*at, "k");
        if (at == nullptr) {
          diff = "lost";
        } else if (as_item) {
          const Sequence* q = at->as_sequence();
          diff = q == nullptr || q->items.size() != 1 ? "not one item"
                                                      : tree_difference(tree, q->items[0]);
        } else {
          const Mapping* n = at->as_mapping();
          diff = n == nullptr || n->pairs.size() != 1
                     ? "not one entry"
                     : tree_difference(key, *n->pairs.begin().key()) +
                           tree_difference(value, n->pairs.begin()->second);
        }
      }
      if (!diff.empty()) {
        ++failures;
        ADD_FAILURE() << "seed " << seed << (as_item ? " as item" : " as entry") << ": " << diff
                      << "\ntext:\n" << text;
      }
    }
  }
}

}  // namespace
}  // namespace vesk::testing
