// Failure reports composed on another thread than the failing one (a crashed case): no stack trace.
#include <string>

#include "casework/casework.hpp"
#include "checks/failure_report.hpp"
#include "support/host_path.hpp"

namespace untraced_report {
namespace {

using namespace casework;
using namespace casework::checks;

// Checks the text that compose_untraced gives for a failure, with and without the backtrace
// setting. A FailureReports object remembers whether the hint has been given, so each case builds
// its own and the order of calls inside a case matters. The expected text comes from head, built
// on the shared thread and location, followed by the hint, the note or nothing.
constexpr const char* hint =
    "note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n";
constexpr const char* no_trace =
    "note: no stack trace: the failure was seen from outside the case's thread\n";

const FailureLocation at{"crates/casework/tests/e2e/fixture_crash.cpp", 52, 4};
const FailingThread thread{"aborts", 3};

// Ends with the newline after the message, so that hint or no_trace can be appended directly.
std::string head(const std::string& message) {
  return "\nthread 'aborts' (3) failed at " +
         testing::host("crates/casework/tests/e2e/fixture_crash.cpp") + ":52:4:\n" + message + "\n";
}

TC(reads_as_any_other_report_with_the_hint_only_the_first_time) {
  const FakeEnvironment env;
  FailureReports reports(env);
  soft::eq(reports.compose_untraced(thread, at, "the case aborted (SIGABRT)"),
           head("the case aborted (SIGABRT)") + hint);
  soft::eq(reports.compose_untraced(thread, at, "the case overflowed its stack"),
           head("the case overflowed its stack"));
}

TC(counts_as_the_first_report_for_the_ordinary_ones_that_follow) {
  const FakeEnvironment env;
  FailureReports reports(env);
  (void)reports.compose_untraced(thread, at, "m");
  // No hint follows here, because the untraced report before it has used it up.
  soft::eq(reports.compose({"main", 1}, {"a.cpp", 1, 2}, "x", {}, false),
           "\nthread 'main' (1) failed at a.cpp:1:2:\nx\n");
}

TC(with_the_backtrace_setting_a_note_says_that_there_is_no_trace) {
  for (const char* setting : {"1", "full"}) {
    const casework::context note("CASEWORK_BACKTRACE=", setting);
    FakeEnvironment env;
    env.set("CASEWORK_BACKTRACE", setting);
    FailureReports reports(env);
    soft::eq(reports.compose_untraced(thread, at, "m"), head("m") + no_trace);
    // Unlike the hint, the note comes with the second report as well.
    soft::eq(reports.compose_untraced(thread, at, "n"), head("n") + no_trace);
  }
}

}  // namespace
}  // namespace untraced_report
