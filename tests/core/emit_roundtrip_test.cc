// Emitted text reads back as the tree it was written from: every valid
// case of the YAML test suite is loaded, emitted under several option sets
// and loaded again, and the two trees must agree (emit_test_util.h says
// what agreeing allows).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/emitter.h"
#include "core/load.h"
#include "emit_test_util.h"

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

struct NamedOptions {
  const char* name;
  EmitOptions options;
};

std::vector<NamedOptions> option_sets() {
  std::vector<NamedOptions> sets;
  sets.push_back({"defaults", EmitOptions{}});
  EmitOptions wide;
  wide.indent = 4;
  wide.indent_mapping = 4;
  wide.indent_sequence = 4;
  wide.width = 12;
  sets.push_back({"indent 4, width 12", wide});
  EmitOptions tight;
  tight.indent = 1;
  tight.indent_mapping = 0;
  tight.indent_sequence = 1;
  tight.width = 3;
  tight.indent_offset = 3;
  tight.explicit_start = true;
  tight.explicit_end = true;
  sets.push_back({"indent 1, mapping 0, sequence 1, width 3, offset 3, markers", tight});
  EmitOptions sorted;
  sorted.sort_keys = true;
  sorted.indent = 12;
  sorted.indent_sequence = 3;
  sorted.width = 0;
  sets.push_back({"sorted, indent 12, sequence 3, no folding", sorted});
  return sets;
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

INSTANTIATE_TEST_SUITE_P(EmitRoundTrip, EmitRoundTripSuite,
                         ::testing::ValuesIn(valid_suite_cases()), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EmitRoundTripSuite);

}  // namespace
}  // namespace vesk::testing
