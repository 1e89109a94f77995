#include <gtest/gtest.h>

#include <filesystem>

#include "suite_corpus.h"

// The conformance corpus is found through the path the build passes in.
TEST(KervalSmoke, ConformanceCorpusIsReachable) {
  VESK_NEEDS_SUITE_CORPUS();
  EXPECT_TRUE(std::filesystem::is_directory(vesk_testing::suite_corpus_dir()));
}
