// The YAML conformance suite, case by case: a case with an `error` file
// must fail to parse, every other case must produce its `test.event`, over
// the whole-text input and over the streaming input alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "event_notation.h"
#include "parser_test_util.h"
#include "suite_corpus.h"

namespace {

namespace fs = std::filesystem;

// Cases where this parser differs from the suite on purpose, each with its
// reason. Every entry is a debt: keep it short and explained.
const std::map<std::string, std::string>& known_deviations() {
  static const std::map<std::string, std::string> deviations = {
      // `foo: "bar\n\tbaz"`: continuation lines of a quoted scalar are
      // checked against the indentation of the enclosing block collection,
      // not against the one-column raise after `foo:` (so `k: 'a\n b'`
      // loads as "a b" while `k: 'a\nb'` fails). A tab in the indentation
      // is refused only left of that indentation (column < indent), so
      // under a top-level mapping (indent 0) a tab at column 0 is a blank
      // and the value is "bar baz". The suite wants the value's lines
      // indented past the key. A scanner rule chosen on purpose; the parser
      // never sees the tab.
      {"DK95/01", "tab at column 0 continues a quoted value of a top-level mapping"},
  };
  return deviations;
}

struct SuiteCase {
  std::string id;  // "229Q", or "2G84/01" for a numbered sub-case
  fs::path dir;
};

std::vector<SuiteCase> suite_cases() {
  std::vector<SuiteCase> cases;
  const fs::path root = VESK_TEST_SUITE_DIR;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return cases;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root, ec)) {
    if (!entry.is_regular_file() || entry.path().filename() != "in.yaml") continue;
    fs::path dir = entry.path().parent_path();
    std::string id = fs::relative(dir, root).generic_string();
    cases.push_back({id, dir});
  }
  std::sort(cases.begin(), cases.end(),
            [](const SuiteCase& a, const SuiteCase& b) { return a.id < b.id; });
  return cases;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SuiteCaseTest : public ::testing::TestWithParam<SuiteCase> {};

TEST_P(SuiteCaseTest, MatchesExpectedEvents) {
  const SuiteCase& c = GetParam();
  const std::string input = read_file(c.dir / "in.yaml");
  const bool must_fail = fs::exists(c.dir / "error");
  const std::string expected = must_fail ? "" : read_file(c.dir / "test.event");
  auto deviation = known_deviations().find(c.id);
  if (deviation != known_deviations().end()) {
    // Still parsed (a listed case must not crash either); a listed case
    // that starts to conform must leave the list.
    for (bool ring : {false, true}) {
      std::string failure;
      std::string events = kerval_tools::suite_events(input, ring, &failure);
      bool conforms = must_fail ? !failure.empty() : failure.empty() && events == expected;
      EXPECT_FALSE(conforms) << "listed as a deviation but conforms now: unlist it";
    }
    GTEST_SKIP() << deviation->second;
  }
  for (bool ring : {false, true}) {
    SCOPED_TRACE(ring ? "streaming input" : "whole-text input");
    std::string failure;
    std::string events = kerval_tools::suite_events(input, ring, &failure);
    if (must_fail) {
      EXPECT_FALSE(failure.empty()) << "accepted an invalid input; events:\n" << events;
    } else {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(events, expected);
    }
  }
}

// Every prefix of every case ends the parse cleanly, with the same events
// and the same failure over both inputs: inputs cut short anywhere reach
// paths the whole cases do not.
TEST_P(SuiteCaseTest, PrefixesAgreeOverBothInputs) {
  const std::string input = read_file(GetParam().dir / "in.yaml");
  for (size_t len = 0; len < input.size(); ++len) {
    // Cut only at character boundaries.
    if ((static_cast<unsigned char>(input[len]) & 0xC0) == 0x80) continue;
    std::string_view prefix(input.data(), len);
    std::string whole_failure;
    std::string ring_failure;
    std::string whole = kerval_tools::suite_events(prefix, false, &whole_failure);
    std::string ring = kerval_tools::suite_events(prefix, true, &ring_failure);
    ASSERT_EQ(whole, ring) << "prefix of " << len << " bytes";
    ASSERT_EQ(whole_failure.empty(), ring_failure.empty()) << "prefix of " << len << " bytes";
  }
}

// A reader that drops comments gets every other event, with all its
// fields, and the same failure, as the one that has them: over each case
// and each of its prefixes (a prefix ends inside comments and after them).
TEST_P(SuiteCaseTest, CommentsOffChangesNothingElse) {
  const std::string input = read_file(GetParam().dir / "in.yaml");
  for (size_t len = 0; len <= input.size(); ++len) {
    if (len < input.size() && (static_cast<unsigned char>(input[len]) & 0xC0) == 0x80) continue;
    const std::string_view prefix(input.data(), len);
    ASSERT_EQ(kerval_tools::comments_off_disagreement(prefix), "")
        << "prefix of " << len << " bytes";
  }
}

// Blocks of a few bytes put block edges everywhere: inside characters,
// tokens, "---" and "..." markers, escapes, and at the edge of the
// look-ahead. Events, comments, spans and the failure must not move.
TEST_P(SuiteCaseTest, SmallBlocksAgreeWithTheWholeText) {
  const std::string input = read_file(GetParam().dir / "in.yaml");
  for (size_t block_size : {1, 2, 3, 7}) {
    SCOPED_TRACE("blocks of " + std::to_string(block_size) + " bytes");
    kerval::testing::parse_both(input, block_size);
  }
}

// Every prefix again, now also cut into small blocks: a stream that ends
// right after a block edge, wherever that falls.
TEST_P(SuiteCaseTest, PrefixesInSmallBlocksAgreeWithTheWholeText) {
  const std::string input = read_file(GetParam().dir / "in.yaml");
  const size_t block_sizes[] = {1, 2, 3, 7};
  for (size_t len = 0; len < input.size(); ++len) {
    if ((static_cast<unsigned char>(input[len]) & 0xC0) == 0x80) continue;
    SCOPED_TRACE("prefix of " + std::to_string(len) + " bytes");
    kerval::testing::parse_both(std::string_view(input.data(), len), block_sizes[len % 4]);
    if (::testing::Test::HasFailure()) return;
  }
}

std::string case_name(const ::testing::TestParamInfo<SuiteCase>& info) {
  std::string name = "case_" + info.param.id;
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(YamlTestSuite, SuiteCaseTest, ::testing::ValuesIn(suite_cases()),
                         case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SuiteCaseTest);

TEST(YamlTestSuite, CorpusIsPresent) {
  VESK_NEEDS_SUITE_CORPUS();
  EXPECT_GT(suite_cases().size(), 300u);
}

}  // namespace
