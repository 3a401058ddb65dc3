// The memory a case thread's heap held stays for the next case (glibc), unless the malloc setting
// is "0" or the user tunes the allocator: then the allocator stays as glibc and the user set it.
//
// Each case runs a program of its own (case_heaps_child_posix.cpp) that runs three cases through
// the process entry and writes what they found of the allocator.
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "support/child_program.hpp"

// Under a sanitizer its own allocator stands in for glibc's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CASE_HEAPS_OTHER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CASE_HEAPS_OTHER_ALLOCATOR 1
#endif
#endif

namespace case_heaps {
namespace {

using casework::testing::beside_this_program;
using casework::testing::ProgramRun;
using casework::testing::run_program;

constexpr const char* kKept =
    "kept by the case: yes\nkept for the next case: yes\nlarge block from a heap: yes\n";
constexpr const char* kHandedBack =
    "kept by the case: no\nkept for the next case: no\nlarge block from a heap: no\n";

struct Row {
  std::vector<std::string> args;
  const char* findings;
};

TC(a_case_threads_heap_keeps_its_memory_unless_the_user_tunes_the_allocator) {
#if !defined(__GLIBC__)
  casework::skip("the allocator has no heaps per thread here");
#elif defined(CASE_HEAPS_OTHER_ALLOCATOR)
  casework::skip("a sanitizer's allocator stands in for glibc's");
#endif
  const Row rows[] = {
      {{}, kKept},
      {{"CASEWORK_MALLOC=1"}, kKept},
      {{"CASEWORK_MALLOC=0"}, kHandedBack},
      {{"MALLOC_ARENA_MAX=8"}, kHandedBack},
      {{"GLIBC_TUNABLES=glibc.malloc.tcache_count=7"}, kHandedBack},
      // The program's own threshold holds, and so glibc's dynamic thresholds stay off.
      {{"mallopt"}, kHandedBack},
  };
  for (const Row& row : rows) {
    std::string words;
    for (const std::string& arg : row.args) words += " " + arg;
    const casework::context args("arguments:", words);
    const ProgramRun run = run_program(beside_this_program(CASEWORK_OS_CASE_HEAPS_CHILD), row.args);
    casework::soft::eq(run.problem, std::string());
    casework::soft::eq(run.status, 0);
    casework::soft::eq(run.err, std::string(row.findings));
  }
}

}  // namespace
}  // namespace case_heaps
