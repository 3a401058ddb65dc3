// real_work_floor: the same real-work cases as casework_real_work, called one after another with
// no harness: the least the work itself costs. With --thread each case runs on a fresh
// std::thread of its own, started and joined one at a time, with the allocator kept as casework
// keeps it (README, "The allocator"): the least a thread per case costs.
//
// Usage: real_work_floor sleep|compute|alloc|large|mixed [--thread]
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "real_work.hpp"

int main(int argc, char** argv) {
  real_work::Work work = real_work::Work::sleep;
  const bool threads = argc == 3 && std::string_view(argv[2]) == "--thread";
  if ((argc != 2 && !threads) || !real_work::parse(argv[1], work)) {
    std::fprintf(stderr, "usage: real_work_floor sleep|compute|alloc|large|mixed [--thread]\n");
    return 2;
  }
  const std::size_t count = real_work::case_count(work);
  if (threads) {
    // Freeing a block just below glibc's largest mmap threshold raises its thresholds, so that a
    // thread's heap keeps what its case freed for the next thread.
    void* volatile large = std::malloc((std::size_t{32} << 20) - 8192);
    std::free(large);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const real_work::Work kind = real_work::case_work(work, i);
    if (threads) {
      std::thread([kind] {
        // A fresh heap grows at once rather than page by page.
        void* volatile step = std::malloc(std::size_t{8} << 20);
        std::free(step);
        real_work::run(kind);
      }).join();
    } else {
      real_work::run(kind);
    }
  }
  return 0;
}
