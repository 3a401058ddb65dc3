// The JSON report: one event a line, with and without times, shown output and messages.
#include <chrono>
#include <optional>
#include <string>

#include "casework/casework.hpp"
#include "report/formats.hpp"
#include "unit/report/report_test_support.hpp"

namespace json_report {
namespace {

using namespace casework::report;
using namespace casework::report::testing;
using namespace std::chrono_literals;

// Drives a JSON reporter through a run's events and compares everything it wrote with the expected
// lines. The cases at namespace scope are shared by the tests and never changed. Each test calls
// run_start first, passes on the events it needs, fills a Tally by hand and ends with run_finish,
// which writes the closing suite line. Raw strings hold the JSON, with ordinary literals between
// them for newlines and the replacement character.
const Case kAlpha = make_case("alpha");
const Case kBeta = make_case("beta");
const Case kGamma = make_case("gamma");
// Quotes and a tab in the name show that names are escaped in every kind of test event used here.
const Case kQuoted = make_case("odd \"name\"\t");

TC(event_stream_without_times) {
  TestReporter reporter(report_config(Format::json));  // JSON never colours.

  reporter->run_start({.selected = 4, .shuffle_seed = std::nullopt});
  reporter->case_start(kAlpha);
  reporter->case_start(kQuoted);
  // Written as a "timeout" event, which does not end the case: its result still follows.
  reporter->long_running(kQuoted);
  // The output of a passing case is dropped, because this configuration does not ask for shown
  // output.
  reporter->case_result(completed(kAlpha, Outcome::ok, "hidden\n"));
  reporter->case_result(
      completed(kQuoted, Outcome::failed, std::string("left: [\"a\\\"b\"]\n\x01\xFF\x00", 18)));
  // With no captured output the stdout member is left out, not written empty.
  reporter->case_result(completed(kBeta, Outcome::failed));
  reporter->case_result(completed(kGamma, Outcome::ignored));
  Tally tally;
  tally.total = 4;
  tally.passed = 1;
  tally.failed = 2;
  tally.ignored = 1;
  tally.filtered_out = 3;
  // The suite line carries exec_time even though the case lines have none without time options:
  // 12,345,600 ns is 0.0123456 s.
  tally.suite_time = 12'345'600ns;
  reporter->run_finish(tally);

  casework::soft::eq(
      reporter.text(),
      R"({ "type": "suite", "event": "started", "test_count": 4 })"
      "\n"
      R"({ "type": "test", "event": "started", "name": "alpha" })"
      "\n"
      R"({ "type": "test", "event": "started", "name": "odd \"name\"\t" })"
      "\n"
      R"({ "type": "test", "event": "timeout", "name": "odd \"name\"\t" })"
      "\n"
      R"({ "type": "test", "name": "alpha", "event": "ok" })"
      "\n"
      R"({ "type": "test", "name": "odd \"name\"\t", "event": "failed", )"
      R"("stdout": "left: [\"a\\\"b\"]\n\u0001)"
      "\xEF\xBF\xBD"
      R"(\u0000" })"
      "\n"
      R"({ "type": "test", "name": "beta", "event": "failed" })"
      "\n"
      R"({ "type": "test", "name": "gamma", "event": "ignored" })"
      "\n"
      R"({ "type": "suite", "event": "failed", "passed": 1, "failed": 2, "ignored": 1, )"
      R"("measured": 0, "filtered_out": 3, "exec_time": 0.0123456 })"
      "\n");
}

TC(times_shown_output_messages_and_time_limit) {
  ReportConfig config = report_config(Format::json);
  config.show_output = true;
  // Having time options is what adds exec_time to each case line, even for 0 ns. They must be set
  // before the next line reaches into them.
  config.time_options = TimeOptions{};
  config.time_options->error_on_excess = true;
  TestReporter reporter(config);

  // The largest 64-bit unsigned value has to come out digit for digit; passing it through a double
  // would round it.
  reporter->run_start({.selected = 4, .shuffle_seed = 18'446'744'073'709'551'615ULL});
  reporter->case_result(completed(kAlpha, Outcome::ok, "out", 2s));
  reporter->case_result(completed(kBeta, Outcome::ok, "", 4ms));
  reporter->case_result(
      completed(kGamma, Outcome::failed_with_message, "", 0ns, "ended \"early\""));
  // The outcome is given here, not worked out from 1500 ms; it is reported as "failed" with an
  // added reason.
  reporter->case_result(completed(kQuoted, Outcome::time_limit_failure, "slow", 1500ms));
  Tally tally;
  tally.total = 4;
  tally.passed = 2;
  tally.failed = 2;
  tally.suite_time = 2s;
  reporter->run_finish(tally);

  casework::soft::eq(
      reporter.text(),
      R"({ "type": "suite", "event": "started", "test_count": 4, )"
      R"("shuffle_seed": 18446744073709551615 })"
      "\n"
      R"({ "type": "test", "name": "alpha", "event": "ok", "exec_time": 2, "stdout": "out" })"
      "\n"
      R"({ "type": "test", "name": "beta", "event": "ok", "exec_time": 0.004 })"
      "\n"
      R"({ "type": "test", "name": "gamma", "event": "failed", "exec_time": 0, )"
      R"("message": "ended \"early\"" })"
      "\n"
      R"({ "type": "test", "name": "odd \"name\"\t", "event": "failed", "exec_time": 1.5, )"
      R"("stdout": "slow", "reason": "time limit exceeded" })"
      "\n"
      R"({ "type": "suite", "event": "failed", "passed": 2, "failed": 2, "ignored": 0, )"
      R"("measured": 0, "filtered_out": 0, "exec_time": 2 })"
      "\n");
}

// A run in which everything was filtered out is a success: with no failures the suite event is
// "ok".
TC(passing_run_finishes_ok) {
  TestReporter reporter(report_config(Format::json), Colours::plain);
  Tally tally;
  tally.total = 0;
  tally.filtered_out = 2;
  reporter->run_start({.selected = 0, .shuffle_seed = std::nullopt});
  reporter->run_finish(tally);
  casework::soft::eq(reporter.text(),
                     R"({ "type": "suite", "event": "started", "test_count": 0 })"
                     "\n"
                     R"({ "type": "suite", "event": "ok", "passed": 0, "failed": 0, "ignored": 0, )"
                     R"("measured": 0, "filtered_out": 2, "exec_time": 0 })"
                     "\n");
}

}  // namespace
}  // namespace json_report
