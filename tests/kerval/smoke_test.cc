#include <gtest/gtest.h>

#include <filesystem>

// The conformance corpus is found through the path the build passes in.
TEST(KervalSmoke, ConformanceCorpusIsReachable) {
  const std::filesystem::path corpus = VESK_TEST_SUITE_DIR;
  EXPECT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
}
