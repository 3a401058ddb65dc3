// The terse report: a mark per case, wrapped lines, failures on lines of their own.
#include <chrono>
#include <string>

#include "casework/casework.hpp"
#include "report/formats.hpp"
#include "unit/report/report_test_support.hpp"

namespace terse_report {
namespace {

using namespace casework::report;
using namespace casework::report::testing;
using namespace std::chrono_literals;

// Kept at namespace scope because results point at their case and do not own it.
const Case kPass = make_case("pass");
const Case kSkip = make_case("skip");
const Case kFirst = make_case("first_failure");
const Case kSecond = make_case("second_failure");
const Case kSlow = make_case("slow");

// Follows the progress marker through both of its triggers: a line that is full, and a failure
// that needs a line of its own.
TC(wraps_after_87_marks_and_puts_failures_on_their_own_lines) {
  TestReporter reporter(report_config(Format::terse), Colours::plain);

  // 180 is the denominator of the markers. Only 92 results follow, so the run never reaches its
  // full count.
  reporter->run_start({.selected = 180, .shuffle_seed = std::nullopt});
  // The 87th mark fills the line, and " 87/180" ends it at once.
  for (int i = 0; i < 87; ++i) reporter->case_result(completed(kPass, Outcome::ok));
  // Right after a full line: no extra progress marker.
  reporter->case_result(completed(kFirst, Outcome::failed, "first out\n"));
  // Marks start on a new line after a failure. This is the 89th result and the next is the 90th,
  // which gives "i. 90/180" when the second failure breaks the line.
  reporter->case_result(completed(kSkip, Outcome::ignored));
  reporter->case_result(completed(kPass, Outcome::ok));
  // In the middle of a line: the marker ends it first.
  reporter->case_result(completed(kSecond, Outcome::failed_with_message, "", std::nullopt, "m"));
  // This last mark has no marker after it; the newline before "failures:" ends its line.
  reporter->case_result(completed(kPass, Outcome::ok));

  Tally tally;
  tally.total = 180;
  // The 87 passes of the first line and the two later ones.
  tally.passed = 89;
  tally.failed = 2;
  tally.ignored = 1;
  // Output blocks keep the order of the tally, second before first, while the names below them are
  // sorted. One newline is added after each output: "note: m" gets its only line end, and "first
  // out" is followed by a blank line.
  tally.failures = {completed(kSecond, Outcome::failed_with_message, "note: m"),
                    completed(kFirst, Outcome::failed, "first out\n")};
  tally.suite_time = 20ms;
  reporter->run_finish(tally);

  casework::soft::eq(reporter.text(),
                     "\nrunning 180 tests\n" + std::string(87, '.') + " 87/180\n" +
                         "first_failure --- FAILED\n"
                         "i. 90/180\n"
                         "second_failure --- FAILED\n"
                         "."
                         "\nfailures:\n"
                         "\n---- second_failure stdout ----\nnote: m\n"
                         "---- first_failure stdout ----\nfirst out\n\n"
                         "\nfailures:\n    first_failure\n    second_failure\n"
                         "\ntest result: FAILED. 89 passed; 2 failed; 1 ignored; 0 measured; "
                         "0 filtered out; finished in 0.02s\n\n");
}

// Time options are in force and elapsed times are given, yet the terse report prints none of them.
TC(colours_marks_and_shows_no_times) {
  ReportConfig config = report_config(Format::terse);
  config.time_options = TimeOptions{};
  TestReporter reporter(config);

  reporter->run_start({.selected = 3, .shuffle_seed = 5});
  reporter->case_start(kPass);
  reporter->case_result(completed(kPass, Outcome::ok, "", 4ms));
  // A single mark is flushed as soon as it is written, so progress is visible although the line
  // has no newline yet.
  casework::soft::eq(reporter.flushes().back(),
                     "\nrunning 3 tests (shuffle seed: 5)\n<green>.</green>");
  reporter->case_result(completed(kSkip, Outcome::ignored));
  // The notice is appended directly to the marks already on the line and then ends it.
  reporter->long_running(kSlow);
  // Two results came before this one, so the marker is " 2/3". It is still written after the
  // notice has ended the line. The failure itself reads "FAILED" without mention of the time
  // limit.
  reporter->case_result(completed(kSlow, Outcome::time_limit_failure, "slow out\n", 2s));

  // A time-limit failure is counted but never listed: the failures section
  // comes out empty.
  Tally tally;
  tally.total = 3;
  tally.passed = 1;
  tally.failed = 1;
  tally.ignored = 1;
  tally.time_failures = {completed(kSlow, Outcome::time_limit_failure, "slow out\n", 2s)};
  reporter->run_finish(tally);

  casework::soft::eq(reporter.text(),
                     "\nrunning 3 tests (shuffle seed: 5)\n"
                     "<green>.</green><yellow>i</yellow>"
                     "test slow has been running for over 60 seconds\n"
                     " 2/3\n"
                     "slow --- <red>FAILED</red>\n"
                     "\nfailures:\n\nfailures:\n"
                     "\ntest result: <red>FAILED</red>. 1 passed; 1 failed; 1 ignored; 0 measured; "
                     "0 filtered out; finished in 0.00s\n\n");
  // The summary is flushed too, so the last flush holds the whole report.
  casework::soft::eq(reporter.flushes().back(), reporter.text());
}

// With 2 of 2 done and no full line there is no progress marker, and the newline that opens the
// next section ends the marks.
TC(two_passes_then_the_summary_directly_below) {
  ReportConfig config = report_config(Format::terse);
  // Brings in the "successes" sections, as in the pretty report.
  config.show_output = true;
  TestReporter reporter(config);

  reporter->run_start({.selected = 2, .shuffle_seed = std::nullopt});
  reporter->case_result(completed(kPass, Outcome::ok, "said\n"));
  reporter->case_result(completed(kSkip, Outcome::ok));
  Tally tally;
  tally.total = 2;
  tally.passed = 2;
  // Both cases are named, but only the one with output gets a block.
  tally.passing_outputs = {completed(kPass, Outcome::ok, "said\n"), completed(kSkip, Outcome::ok)};
  reporter->run_finish(tally);

  casework::soft::eq(
      reporter.text(),
      "\nrunning 2 tests\n"
      "<green>.</green><green>.</green>"
      "\nsuccesses:\n\n---- pass stdout ----\nsaid\n\n\nsuccesses:\n    pass\n    skip\n"
      "\ntest result: <green>ok</green>. 2 passed; 0 failed; 0 ignored; 0 measured; "
      "0 filtered out; finished in 0.00s\n\n");
}

}  // namespace
}  // namespace terse_report
