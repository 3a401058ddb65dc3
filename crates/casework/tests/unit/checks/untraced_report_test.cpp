// Failure reports composed on another thread than the failing one (a crashed case): no stack trace.
#include <gtest/gtest.h>

#include <string>

#include "checks/failure_report.hpp"
#include "support/host_path.hpp"

namespace casework::checks {
namespace {

constexpr const char* hint =
    "note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n";
constexpr const char* no_trace =
    "note: no stack trace: the failure was seen from outside the case's thread\n";

const FailureLocation at{"crates/casework/tests/e2e/fixture_crash.cpp", 52, 4};
const FailingThread thread{"aborts", 3};

std::string head(const std::string& message) {
  return "\nthread 'aborts' (3) failed at " +
         testing::host("crates/casework/tests/e2e/fixture_crash.cpp") + ":52:4:\n" + message +
         "\n";
}

TEST(UntracedReport, ReadsAsAnyOtherReportWithTheHintOnlyTheFirstTime) {
  const FakeEnvironment env;
  FailureReports reports(env);
  EXPECT_EQ(reports.compose_untraced(thread, at, "the case aborted (SIGABRT)"),
            head("the case aborted (SIGABRT)") + hint);
  EXPECT_EQ(reports.compose_untraced(thread, at, "the case overflowed its stack"),
            head("the case overflowed its stack"));
}

TEST(UntracedReport, CountsAsTheFirstReportForTheOrdinaryOnesThatFollow) {
  const FakeEnvironment env;
  FailureReports reports(env);
  (void)reports.compose_untraced(thread, at, "m");
  EXPECT_EQ(reports.compose({"main", 1}, {"a.cpp", 1, 2}, "x", {}, false),
            "\nthread 'main' (1) failed at a.cpp:1:2:\nx\n");
}

TEST(UntracedReport, WithTheBacktraceSettingANoteSaysThatThereIsNoTrace) {
  for (const char* setting : {"1", "full"}) {
    FakeEnvironment env;
    env.set("CASEWORK_BACKTRACE", setting);
    FailureReports reports(env);
    EXPECT_EQ(reports.compose_untraced(thread, at, "m"), head("m") + no_trace) << setting;
    EXPECT_EQ(reports.compose_untraced(thread, at, "n"), head("n") + no_trace) << setting;
  }
}

}  // namespace
}  // namespace casework::checks
