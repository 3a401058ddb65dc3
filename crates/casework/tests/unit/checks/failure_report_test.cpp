// The failure report: its exact text, the first-report hint and the stack-trace modes.
#include "checks/failure_report.hpp"

#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "support/host_path.hpp"

namespace failure_report {
namespace {

using namespace casework;
using namespace casework::checks;

// Returns the environment by value, so a test can keep it const once its one setting is in place.
FakeEnvironment with_setting(std::string name, std::string value) {
  FakeEnvironment env;
  env.set(std::move(name), std::move(value));
  return env;
}

// Compared as part of whole reports, so the backquotes and the closing line break count too.
constexpr const char* hint =
    "note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n";

const FailureLocation at{"crates/service/tests/github_ingest_tests.cpp", 44, 5};
const FailingThread thread{"github_ingest_mapping", 2};

TC(first_report_of_the_process_carries_the_hint_later_ones_do_not) {
  const FakeEnvironment env;
  // This object remembers that the hint was given: its second compose() leaves the hint out, while
  // a fresh object in another test gives it again.
  FailureReports reports(env);
  const std::string first = reports.compose(thread, at, "left and right differ", {}, false);
  soft::eq(first, "\nthread 'github_ingest_mapping' (2) failed at " +
                      testing::host("crates/service/tests/github_ingest_tests.cpp") +
                      ":44:5:\nleft and right differ\n" + std::string(hint));
  const std::string second =
      reports.compose({"main", 1}, {"a.cpp", 1, 2}, "line one\nline two", {}, false);
  soft::eq(second, "\nthread 'main' (1) failed at a.cpp:1:2:\nline one\nline two\n");
}

TC(zero_means_no_trace_but_keeps_the_hint) {
  const FakeEnvironment env = with_setting("CASEWORK_BACKTRACE", "0");
  FailureReports reports(env);
  soft::eq(reports.compose(thread, at, "m", {}, false),
           "\nthread 'github_ingest_mapping' (2) failed at " +
               testing::host("crates/service/tests/github_ingest_tests.cpp") + ":44:5:\nm\n" +
               std::string(hint));
}

// Gives the trace test a real code address; it is never called.
int marker_function() { return 7; }

TC(with_the_setting_a_trace_follows_the_message_instead_of_the_hint) {
  const FakeEnvironment env = with_setting("CASEWORK_BACKTRACE", "1");
  FailureReports reports(env);
  // Two frames, though with the same address, so that the numbering 0 and 1 can be seen.
  std::vector<void*> frames{reinterpret_cast<void*>(&marker_function),
                            reinterpret_cast<void*>(&marker_function)};
  const std::string text = reports.compose(thread, at, "m", frames, true);
  const std::string head = "\nthread 'github_ingest_mapping' (2) failed at " +
                           testing::host("crates/service/tests/github_ingest_tests.cpp") +
                           ":44:5:\nm\nstack backtrace:\n   0: ";
  // The prefix ends right after `0: ` because the text of a frame is left open here. substr()
  // shortens its count on a shorter text instead of throwing, so the comparison simply fails.
  eq(text.substr(0, head.size()), head);
  soft::contains(text, "\n   1: ");
  soft::eq(text.find("note: run with"), std::string::npos);
  soft::contains(text, "CASEWORK_BACKTRACE=full");
}

TC(setting_is_read_once_at_the_first_report) {
  FakeEnvironment env;
  // `reports` looks at `env` itself and not at a copy, since the change on the next line is still
  // seen; `env` therefore has to outlive it.
  FailureReports reports(env);
  env.set("CASEWORK_BACKTRACE", "full");  // before the first report: seen
  soft::eq(reports.mode(), BacktraceMode::full);
  env.set("CASEWORK_BACKTRACE", "0");  // after it: not seen
  soft::eq(reports.mode(), BacktraceMode::full);
}

// Off takes a missing setting or exactly "0"; "00" already asks for a trace. "full" is matched
// with its case, so "FULL" falls to the short trace.
TC(backtrace_mode_from_the_setting) {
  soft::eq(backtrace_mode(std::nullopt), BacktraceMode::off);
  soft::eq(backtrace_mode("0"), BacktraceMode::off);
  soft::eq(backtrace_mode("1"), BacktraceMode::short_trace);
  soft::eq(backtrace_mode(""), BacktraceMode::short_trace);
  soft::eq(backtrace_mode("00"), BacktraceMode::short_trace);
  soft::eq(backtrace_mode("full"), BacktraceMode::full);
  soft::eq(backtrace_mode("FULL"), BacktraceMode::short_trace);
}

}  // namespace
}  // namespace failure_report
