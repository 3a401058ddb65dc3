// A program for the os room's tests of what the harness does to the allocator: it runs three
// cases through the process entry, one after another, and then writes on standard error what
// they found of the allocator.
//
//   casework_os_case_heaps_child [mallopt] [NAME=VALUE]...
//
// "mallopt": the program sets glibc's mmap threshold itself (256 KiB) before the entry.
// NAME=VALUE: a setting put into the environment before the entry.
//
// The findings, one line each, "yes" or "no":
//   kept by the case: after the first case freed 4 MiB of 64 KiB blocks, the allocator still
//     held that memory;
//   kept for the next case: it still held it when the next case (on a thread of its own)
//     started;
//   large block from a heap: a block of 1 MiB that the third case took was no mapping of its
//     own.
// A program of its own: the harness tunes the allocator once per process, and the findings need
// an allocator that nothing has tuned before.
#include <malloc.h>
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "casework/casework.hpp"

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kBlocks = 64;  // 4 MiB
constexpr std::size_t kLarge = 1024 * 1024;
// Less than half of what the first case allocates: what the allocator may
// hand back of its own besides.
constexpr std::size_t kSlack = 2 * 1024 * 1024;

std::size_t g_held = 0;
std::size_t g_after_free = 0;
std::size_t g_at_next = 0;
bool g_large_mapped = true;

// What the allocator holds of the system's memory in its heaps.
std::size_t heap_bytes() { return mallinfo2().arena; }

void frees_its_blocks() {
  std::array<void*, kBlocks> blocks{};
  for (void*& block : blocks) {
    block = std::malloc(kBlock);
    casework::check(block != nullptr);
    std::memset(block, 1, kBlock);
  }
  g_held = heap_bytes();
  // The last first: each block joins the free top of its heap.
  for (std::size_t i = kBlocks; i > 0; --i) std::free(blocks[i - 1]);
  g_after_free = heap_bytes();
}

void starts_next() { g_at_next = heap_bytes(); }

void takes_a_large_block() {
  const std::size_t mapped = mallinfo2().hblks;
  void* volatile block = std::malloc(kLarge);
  casework::check(block != nullptr);
  g_large_mapped = mallinfo2().hblks > mapped;
  std::free(block);
}

constexpr casework::Case make(std::string_view name, casework::CaseBody body) {
  casework::Case c;
  c.name = name;
  c.source_path = "tests/unit/os/case_heaps_child_posix.cpp";
  c.start_line = 1;
  c.start_col = 1;
  c.end_line = 1;
  c.end_col = 1 + name.size();
  c.body = body;
  return c;
}

constexpr std::array kTable{make("a_frees_its_blocks", frees_its_blocks),
                            make("b_starts_next", starts_next),
                            make("c_takes_a_large_block", takes_a_large_block)};

const char* yes_no(bool value) { return value ? "yes" : "no"; }

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "mallopt") {
      if (mallopt(M_MMAP_THRESHOLD, 256 * 1024) != 1) return 100;
    } else if (const auto equals = word.find('='); equals != std::string_view::npos) {
      argv[i][equals] = '\0';
      if (setenv(argv[i], argv[i] + equals + 1, 1) != 0) return 100;
    } else {
      return 100;
    }
  }
  // The cases run in this process, one at a time, in name order.
  if (setenv("CASEWORK_SUPERVISE", "0", 1) != 0) return 100;
  char name[] = "casework_os_case_heaps_child";
  char threads[] = "--test-threads=1";
  char* words[] = {name, threads, nullptr};
  const int status = casework::run_static(2, words, kTable);
  std::fprintf(stderr,
               "kept by the case: %s\nkept for the next case: %s\nlarge block from a heap: %s\n",
               yes_no(g_after_free + kSlack >= g_held), yes_no(g_at_next + kSlack >= g_held),
               yes_no(!g_large_mapped));
  return status;
}
