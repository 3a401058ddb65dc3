// real_work_gtest: the same 1,000 cases as casework_real_work, run by GoogleTest.
//
// Usage: real_work_gtest sleep|compute [GoogleTest options]
#include <gtest/gtest.h>

#include <cstdio>

#include "real_work.hpp"

namespace {

real_work::Work g_work = real_work::Work::sleep;

class Work : public ::testing::TestWithParam<int> {};

TEST_P(Work, Runs) { real_work::run(g_work); }

INSTANTIATE_TEST_SUITE_P(Cases, Work, ::testing::Range(0, static_cast<int>(real_work::case_count)));

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2 || !real_work::parse(argv[1], g_work)) {
    std::fprintf(stderr, "usage: real_work_gtest sleep|compute [GoogleTest options]\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
