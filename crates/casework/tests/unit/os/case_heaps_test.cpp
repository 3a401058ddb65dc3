// Whether the harness tunes the allocator for case threads: on by default, off with the malloc
// setting "0", and off whenever the environment holds the user's own allocator settings.
#include "os/case_heaps.hpp"

#include <string>

#include "casework/casework.hpp"

namespace case_heaps {
namespace {

using casework::FakeEnvironment;
using casework::os::case_heaps_wanted;

// Runs case_heaps_wanted() on fake environments, so the variables of the machine running the tests
// play no part. An environment with nothing set comes first, then a table sets one variable per
// row, and a second case sets two that disagree. There CASEWORK_MALLOC asks for the tuning, and
// the user's own MALLOC_ variable still turns it off.
struct Row {
  const char* name;
  const char* value;
  bool wanted;
};

TC(wanted_unless_switched_off_or_tuned_by_the_user) {
  casework::soft::eq(case_heaps_wanted(FakeEnvironment()), true);
  // Only the exact text "0" switches the tuning off; "00" and the empty text leave it on.
  // GLIBC_TUNABLES counts when one of its colon-separated settings starts with glibc.malloc,
  // wherever it stands in the list. The MALLOC_ names must match whole, trailing underscore
  // included, and an empty value counts as not set.
  constexpr Row kRows[] = {
      {"CASEWORK_MALLOC", "0", false},
      {"CASEWORK_MALLOC", "1", true},
      {"CASEWORK_MALLOC", "", true},
      {"CASEWORK_MALLOC", "00", true},
      {"GLIBC_TUNABLES", "glibc.malloc.top_pad=67108864", false},
      {"GLIBC_TUNABLES", "glibc.malloc.trim_threshold=134217728", false},
      {"GLIBC_TUNABLES", "glibc.other.setting=1:glibc.malloc.arena_max=2", false},
      {"GLIBC_TUNABLES", "glibc.other.setting=1", true},
      {"GLIBC_TUNABLES", "", true},
      {"MALLOC_TOP_PAD_", "67108864", false},
      {"MALLOC_TRIM_THRESHOLD_", "134217728", false},
      {"MALLOC_MMAP_THRESHOLD_", "1048576", false},
      {"MALLOC_MMAP_MAX_", "0", false},
      {"MALLOC_ARENA_MAX", "1", false},
      {"MALLOC_ARENA_TEST", "2", false},
      {"MALLOC_CHECK_", "3", false},
      {"MALLOC_PERTURB_", "165", false},
      {"MALLOC_TOP_PAD_", "", true},
      {"MALLOC_TOP_PAD", "67108864", true},
      {"CASEWORK_MALLOC_TOP_PAD_", "67108864", true},
  };
  for (const Row& row : kRows) {
    const casework::context setting(row.name, "=", row.value);
    // A new environment for each row, since a variable left from an earlier row could decide this
    // one.
    FakeEnvironment env;
    env.set(row.name, row.value);
    casework::soft::eq(case_heaps_wanted(env), row.wanted);
  }
}

TC(the_users_settings_win_over_the_malloc_setting) {
  FakeEnvironment env;
  env.set("CASEWORK_MALLOC", "1");
  env.set("MALLOC_ARENA_MAX", "4");
  casework::eq(case_heaps_wanted(env), false);
}

}  // namespace
}  // namespace case_heaps
