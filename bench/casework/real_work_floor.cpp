// real_work_floor: the same real-work cases as casework_real_work, called one after another on
// the main thread with no harness: the least the work itself costs.
//
// Usage: real_work_floor sleep|compute|alloc|large|mixed
#include <cstdio>

#include "real_work.hpp"

int main(int argc, char** argv) {
  real_work::Work work = real_work::Work::sleep;
  if (argc != 2 || !real_work::parse(argv[1], work)) {
    std::fprintf(stderr, "usage: real_work_floor sleep|compute|alloc|large|mixed\n");
    return 2;
  }
  const std::size_t count = real_work::case_count(work);
  for (std::size_t i = 0; i < count; ++i) real_work::run(real_work::case_work(work, i));
  return 0;
}
