// Placeholder so the suite exists; replaced by the platform tests.
#include <gtest/gtest.h>
TEST(Smoke, Builds) { SUCCEED(); }
