// real_work_gtest: the same real-work cases as casework_real_work, run by GoogleTest.
//
// Usage: real_work_gtest sleep|compute|alloc|large|mixed [GoogleTest options]
#include <gtest/gtest.h>

#include <cstdio>

#include "real_work.hpp"

namespace {

real_work::Work g_work = real_work::Work::sleep;

class Work : public ::testing::TestWithParam<int> {};

TEST_P(Work, Runs) {
  real_work::run(real_work::case_work(g_work, static_cast<std::size_t>(GetParam())));
}

// Evaluated when GoogleTest registers the cases, after main() has read the kind of work.
INSTANTIATE_TEST_SUITE_P(Cases, Work,
                         ::testing::Range(0, static_cast<int>(real_work::case_count(g_work))));

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !real_work::parse(argv[1], g_work)) {
    std::fprintf(stderr,
                 "usage: real_work_gtest sleep|compute|alloc|large|mixed [GoogleTest options]\n");
    return 2;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
