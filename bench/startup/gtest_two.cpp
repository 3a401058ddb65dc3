// gtest_two: a GoogleTest program of two trivial cases, the peer of a two-case test program's
// start-up.
#include <gtest/gtest.h>

namespace {

TEST(Startup, First) { EXPECT_EQ(1 + 1, 2); }

TEST(Startup, Second) { EXPECT_EQ(2 * 2, 4); }

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
