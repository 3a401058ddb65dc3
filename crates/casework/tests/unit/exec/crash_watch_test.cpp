// CrashWatch: when, after a crash, the cases still running are given up.
#include "exec/crash_watch.hpp"

#include <chrono>

#include "casework/casework.hpp"

namespace crash_watch {
namespace {

using namespace casework::exec;
using namespace std::chrono_literals;

// Time alone arms nothing: ended(1s) comes without a crash, so no deadline exists and even 1000s
// is no stall.
TC(without_a_crash_the_run_never_stalls) {
  CrashWatch watch(5s);
  watch.ended(1s);
  casework::soft::eq(watch.any_crash(), false);
  casework::soft::eq(watch.deadline(), std::nullopt);
  casework::soft::eq(watch.stalled(0s), false);
  casework::soft::eq(watch.stalled(1000s), false);
}

// The deadline is the crash time plus the grace, 10s + 5s = 15s, and it is inclusive: 1ns earlier
// the run still goes on.
TC(stalls_once_the_grace_has_passed_since_the_crash) {
  CrashWatch watch(5s);
  watch.crashed(10s);
  casework::soft::eq(watch.any_crash(), true);
  casework::soft::eq(watch.deadline(), 15s);
  casework::soft::eq(watch.stalled(10s), false);
  casework::soft::eq(watch.stalled(15s - 1ns), false);
  casework::soft::eq(watch.stalled(15s), true);
  casework::soft::eq(watch.stalled(100s), true);
}

// The grace counts again from the latest end: 14s + 5s = 19s, then 20s + 5s = 25s.
TC(every_case_that_ends_after_the_crash_gives_the_rest_more_time) {
  CrashWatch watch(5s);
  watch.crashed(10s);
  watch.ended(14s);
  casework::soft::eq(watch.deadline(), 19s);
  casework::soft::eq(watch.stalled(18s), false);
  casework::soft::eq(watch.stalled(19s), true);
  watch.crashed(20s);  // another crash counts as an end too
  casework::soft::eq(watch.deadline(), 25s);
  casework::soft::eq(watch.stalled(24s), false);
}

// The order of the calls decides, not the times: ended(30s) came before crashed(2s), so the
// deadline is 7s and not 35s.
TC(ends_before_the_first_crash_do_not_count) {
  CrashWatch watch(5s);
  watch.ended(30s);
  watch.crashed(2s);
  casework::soft::eq(watch.deadline(), 7s);
  casework::soft::eq(watch.stalled(7s), true);
}

}  // namespace
}  // namespace crash_watch
