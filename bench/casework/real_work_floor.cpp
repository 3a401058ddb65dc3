// real_work_floor: the same real-work cases as casework_real_work, called one after another with
// no harness: the least the work itself costs. With --thread each case runs on a fresh
// std::thread of its own, started and joined one at a time: a thread per case as a plain loop
// has it. With --held-thread the loop also keeps the allocator and the CPUs as casework does (see
// README, "How a run flows" and "The allocator"): each thread starts on the main thread's CPU,
// which the main thread keeps to, and takes every CPU of the process back before its case; the
// least a thread per case whose case has every CPU costs.
//
// Usage: real_work_floor sleep|compute|alloc|large|mixed [--thread|--held-thread]
#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "real_work.hpp"

namespace {

// The CPUs of the process, and whether the main thread keeps to one of them.
cpu_set_t g_process_cpus;
bool g_held = false;

// Holds the main thread to the CPU it runs on: the threads it starts start there too.
void hold_main_thread() {
  CPU_ZERO(&g_process_cpus);
  if (sched_getaffinity(0, sizeof g_process_cpus, &g_process_cpus) != 0) return;
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(static_cast<unsigned>(cpu), &one);
  g_held = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
}

void keep_heaps() {
  // Freeing a block just below glibc's largest mmap threshold raises its thresholds, so that a
  // thread's heap keeps what its case freed for the next thread.
  void* volatile large = std::malloc((std::size_t{32} << 20) - 8192);
  std::free(large);
}

void held_case(real_work::Work kind) {
  if (g_held) pthread_setaffinity_np(pthread_self(), sizeof g_process_cpus, &g_process_cpus);
  // A fresh heap grows at once rather than page by page.
  void* volatile step = std::malloc(std::size_t{8} << 20);
  std::free(step);
  real_work::run(kind);
}

}  // namespace

int main(int argc, char** argv) {
  real_work::Work work = real_work::Work::sleep;
  const std::string_view mode = argc == 3 ? argv[2] : "";
  const bool thread = mode == "--thread";
  const bool held = mode == "--held-thread";
  if ((argc != 2 && !thread && !held) || !real_work::parse(argv[1], work)) {
    std::fprintf(stderr,
                 "usage: real_work_floor sleep|compute|alloc|large|mixed "
                 "[--thread|--held-thread]\n");
    return 2;
  }
  if (held) {
    keep_heaps();
    hold_main_thread();
  }
  const std::size_t count = real_work::case_count(work);
  for (std::size_t i = 0; i < count; ++i) {
    const real_work::Work kind = real_work::case_work(work, i);
    if (held) {
      std::thread(held_case, kind).join();
    } else if (thread) {
      std::thread(real_work::run, kind).join();
    } else {
      real_work::run(kind);
    }
  }
  return 0;
}
