// The failure report: its exact text, the first-report hint and the stack-trace modes.
#include "checks/failure_report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host_path.hpp"

namespace casework::checks {
namespace {

FakeEnvironment with_setting(std::string name, std::string value) {
  FakeEnvironment env;
  env.set(std::move(name), std::move(value));
  return env;
}

constexpr const char* hint =
    "note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n";

const FailureLocation at{"crates/service/tests/github_ingest_tests.cpp", 44, 5};
const FailingThread thread{"github_ingest_mapping", 2};

TEST(FailureReport, FirstReportOfTheProcessCarriesTheHintLaterOnesDoNot) {
  const FakeEnvironment env;
  FailureReports reports(env);
  const std::string first = reports.compose(thread, at, "left and right differ", {}, false);
  EXPECT_EQ(first, "\nthread 'github_ingest_mapping' (2) failed at " +
                       testing::host("crates/service/tests/github_ingest_tests.cpp") +
                       ":44:5:\nleft and right differ\n" + std::string(hint));
  const std::string second =
      reports.compose({"main", 1}, {"a.cpp", 1, 2}, "line one\nline two", {}, false);
  EXPECT_EQ(second, "\nthread 'main' (1) failed at a.cpp:1:2:\nline one\nline two\n");
}

TEST(FailureReport, ZeroMeansNoTraceButKeepsTheHint) {
  const FakeEnvironment env = with_setting("CASEWORK_BACKTRACE", "0");
  FailureReports reports(env);
  EXPECT_EQ(reports.compose(thread, at, "m", {}, false),
            "\nthread 'github_ingest_mapping' (2) failed at " +
                testing::host("crates/service/tests/github_ingest_tests.cpp") + ":44:5:\nm\n" +
                std::string(hint));
}

int marker_function() { return 7; }

TEST(FailureReport, WithTheSettingATraceFollowsTheMessageInsteadOfTheHint) {
  const FakeEnvironment env = with_setting("CASEWORK_BACKTRACE", "1");
  FailureReports reports(env);
  std::vector<void*> frames{reinterpret_cast<void*>(&marker_function),
                            reinterpret_cast<void*>(&marker_function)};
  const std::string text = reports.compose(thread, at, "m", frames, true);
  const std::string head = "\nthread 'github_ingest_mapping' (2) failed at " +
                           testing::host("crates/service/tests/github_ingest_tests.cpp") +
                           ":44:5:\nm\nstack backtrace:\n   0: ";
  ASSERT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("\n   1: "), std::string::npos);
  EXPECT_EQ(text.find("note: run with"), std::string::npos);
  EXPECT_NE(text.find("CASEWORK_BACKTRACE=full"), std::string::npos) << text;
}

TEST(FailureReport, SettingIsReadOnceAtTheFirstReport) {
  FakeEnvironment env;
  FailureReports reports(env);
  env.set("CASEWORK_BACKTRACE", "full");  // before the first report: seen
  EXPECT_EQ(reports.mode(), BacktraceMode::full);
  env.set("CASEWORK_BACKTRACE", "0");  // after it: not seen
  EXPECT_EQ(reports.mode(), BacktraceMode::full);
}

TEST(BacktraceMode, FromTheSetting) {
  EXPECT_EQ(backtrace_mode(std::nullopt), BacktraceMode::off);
  EXPECT_EQ(backtrace_mode("0"), BacktraceMode::off);
  EXPECT_EQ(backtrace_mode("1"), BacktraceMode::short_trace);
  EXPECT_EQ(backtrace_mode(""), BacktraceMode::short_trace);
  EXPECT_EQ(backtrace_mode("00"), BacktraceMode::short_trace);
  EXPECT_EQ(backtrace_mode("full"), BacktraceMode::full);
  EXPECT_EQ(backtrace_mode("FULL"), BacktraceMode::short_trace);
}

}  // namespace
}  // namespace casework::checks
