// The YAML conformance corpus of the tests: where it is, and what a test
// does when it is not there.
//
// A fresh clone has no corpus beside it: the tests that read it are then
// skipped, naming the folder they look for. CI must never pass without it,
// so with VESK_REQUIRE_TEST_SUITE set (to anything but "" or "0") a missing
// corpus fails those tests instead.
#ifndef VESK_TOOLS_SUITE_CORPUS_H_
#define VESK_TOOLS_SUITE_CORPUS_H_

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vesk_testing {

// The corpus folder the build was configured with.
inline std::filesystem::path suite_corpus_dir() { return VESK_TEST_SUITE_DIR; }

inline bool suite_corpus_present() {
  std::error_code ec;
  return std::filesystem::is_directory(suite_corpus_dir(), ec);
}

inline bool suite_corpus_required() {
  const char* value = std::getenv("VESK_REQUIRE_TEST_SUITE");
  return value != nullptr && std::string(value) != "" && std::string(value) != "0";
}

inline std::string missing_corpus_text() {
  return "conformance corpus not found at " + suite_corpus_dir().string();
}

}  // namespace vesk_testing

// Ends the current test unless the corpus is there: skipped, or failed when
// the corpus is required.
#define VESK_NEEDS_SUITE_CORPUS()                                                        \
  do {                                                                                   \
    if (!::vesk_testing::suite_corpus_present()) {                                       \
      if (::vesk_testing::suite_corpus_required()) {                                     \
        FAIL() << ::vesk_testing::missing_corpus_text()                                  \
               << " (VESK_REQUIRE_TEST_SUITE is set)";                                   \
      }                                                                                  \
      GTEST_SKIP() << ::vesk_testing::missing_corpus_text();                             \
    }                                                                                    \
  } while (false)

#endif  // VESK_TOOLS_SUITE_CORPUS_H_
