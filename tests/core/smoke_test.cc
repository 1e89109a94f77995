#include <gtest/gtest.h>

// Keeps the core test binary non-empty while the layer grows.
TEST(CoreSmoke, Links) { SUCCEED(); }
