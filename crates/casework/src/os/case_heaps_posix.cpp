// Case threads' heaps on POSIX systems: glibc's per-thread arenas, kept through its own dynamic
// thresholds (mallopt(3)); nothing to do with any other C library.
#include <cstddef>
#include <cstdlib>

#include "os/case_heaps.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#if __GLIBC_PREREQ(2, 33)
#define CASEWORK_GLIBC_ARENAS 1
#endif
#endif

#if defined(CASEWORK_GLIBC_ARENAS)
#include <unistd.h>

#include <atomic>
#include <mutex>
#endif

namespace casework::os {

#if defined(CASEWORK_GLIBC_ARENAS)
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
// The largest mmap threshold that glibc sets on its own (DEFAULT_MMAP_THRESHOLD_MAX).
constexpr std::size_t kThresholdMax = sizeof(long) >= 8 ? 4 * kMiB * sizeof(long) : 512 * 1024;
// How much a fresh heap grows at once when its case starts: virtual memory,
// backed by pages only as the case writes to it.
constexpr std::size_t kCaseHeapStep = 8 * kMiB;

std::atomic<bool> g_raised{false};

// The allocator's own count of blocks that have a mapping of their own.
std::size_t mapped_blocks() { return mallinfo2().hblks; }

// While nothing has set them, glibc's thresholds follow the blocks a program
// frees: freeing a block that had a mapping of its own (any block above the
// mmap threshold, 128 KiB at first) raises the mmap threshold to that
// block's size, up to kThresholdMax, and the trim threshold (how much free
// memory a heap keeps at its top before it hands it back) to twice that.
// Freeing one such block of nearly kThresholdMax puts both where a program
// that once freed a large buffer has them. A threshold that the program set
// (mallopt, or glibc's own settings) stops that: the block then either is no
// mapping of its own or raises nothing. An allocator that stands in for
// glibc's (a sanitizer's) shows no mapping in glibc's count. True when they
// rose: the block had a mapping, and a block of a heap step then comes from a
// heap.
bool raise_thresholds() {
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t margin = 2 * static_cast<std::size_t>(page > 0 ? page : 4096);
  // Through volatile pointers, so that no allocation is left out.
  const std::size_t before = mapped_blocks();
  void* volatile large = std::malloc(kThresholdMax - margin);
  if (large == nullptr) return false;
  const bool was_mapped = mapped_blocks() > before;
  std::free(large);
  if (!was_mapped) return false;
  const std::size_t mapped = mapped_blocks();
  void* volatile step = std::malloc(kCaseHeapStep);
  if (step == nullptr) return false;
  const bool from_heap = mapped_blocks() == mapped;
  std::free(step);
  return from_heap;
}

}  // namespace

void keep_case_heaps() {
  static std::once_flag once;
  std::call_once(once, [] { g_raised.store(raise_thresholds(), std::memory_order_release); });
}

void prepare_case_heap() {
  if (!g_raised.load(std::memory_order_acquire)) return;
  // A fresh heap is mapped without access and made accessible as it grows:
  // growing by the step at once costs one system call where the case's
  // allocations would each cost one more. The freed step stays at the heap's
  // top, below the raised trim threshold.
  void* volatile step = std::malloc(kCaseHeapStep);
  std::free(step);
}

#else

void keep_case_heaps() {}

void prepare_case_heap() {}

#endif

}  // namespace casework::os
