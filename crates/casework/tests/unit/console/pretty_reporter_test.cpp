// The pretty report: serial and parallel runs, colours, times and the sections after the run.
#include <chrono>
#include <string>

#include "casework/casework.hpp"
#include "report/formats.hpp"
#include "unit/report/report_test_support.hpp"

namespace pretty_report {
namespace {

using namespace casework::report;
using namespace casework::report::testing;
using namespace std::chrono_literals;

// Results refer to their case by pointer, so these cases live at namespace scope and outlast every
// reporter and tally below.
const Case kAlpha = make_case("alpha");
// The kind decides which time thresholds apply: as a unit case, beta would turn yellow from 50 ms.
const Case kBeta = make_case("beta", CaseKind::unit);
const Case kGamma = make_case("gamma");
const Case kZeta = make_case("zeta");

// In a serial run the line is written in two parts, the name at case_start and the outcome at
// case_result, so a case that hangs can be recognised by its name.
TC(serial_run_writes_name_before_the_case_ends) {
  ReportConfig config = report_config(Format::pretty, true);
  // Adds the "successes" sections to the end of the report; without it the passing outputs in the
  // tally are not printed.
  config.show_output = true;
  TestReporter reporter(config);

  reporter->run_start({.selected = 4, .shuffle_seed = std::nullopt});
  reporter->case_start(kAlpha);
  // Each flush holds the whole text so far. The unfinished line must be flushed, because without a
  // newline it could otherwise stay in a buffer while the case runs.
  casework::soft::eq(reporter.flushes().back(), "\nrunning 4 tests\ntest alpha ... ");
  reporter->case_result(completed(kAlpha, Outcome::ok, "hello\n"));
  reporter->case_start(kZeta);
  reporter->case_result(completed(kZeta, Outcome::failed));
  reporter->case_start(kBeta);
  // The byte FF is not valid UTF-8. The report writes the replacement character in its place, the
  // bytes EF BF BD in the expected text.
  reporter->case_result(completed(kBeta, Outcome::failed, "bad \xFF\n"));
  reporter->case_start(kGamma);
  reporter->case_result(completed(kGamma, Outcome::ignored));

  // The final sections and counts come from this tally, so it must agree with the events above: 1
  // passed, 2 failed and 1 ignored make 4. The 2 filtered out are not part of the total.
  Tally tally;
  tally.total = 4;
  tally.passed = 1;
  tally.failed = 2;
  tally.ignored = 1;
  tally.filtered_out = 2;
  tally.passing_outputs = {completed(kAlpha, Outcome::ok, "hello\n")};
  // Given as zeta, beta but listed as beta, zeta: the report sorts the names. Zeta has no output,
  // so it appears in the list without a block of its own.
  tally.failures = {completed(kZeta, Outcome::failed),
                    completed(kBeta, Outcome::failed, "bad \xFF\n")};
  tally.suite_time = 10ms;
  reporter->run_finish(tally);

  casework::soft::eq(reporter.text(),
                     "\nrunning 4 tests\n"
                     "test alpha ... <green>ok</green>\n"
                     "test zeta ... <red>FAILED</red>\n"
                     "test beta ... <red>FAILED</red>\n"
                     "test gamma ... <yellow>ignored</yellow>\n"
                     "\nsuccesses:\n"
                     "\n---- alpha stdout ----\nhello\n\n"
                     "\nsuccesses:\n    alpha\n"
                     "\nfailures:\n"
                     "\n---- beta stdout ----\nbad \xEF\xBF\xBD\n\n"
                     "\nfailures:\n    beta\n    zeta\n"
                     "\ntest result: <red>FAILED</red>. 1 passed; 2 failed; 1 ignored; 0 measured; "
                     "2 filtered out; finished in 0.01s\n\n");
  // Nothing may be left unflushed once the run has finished.
  casework::soft::eq(reporter.flushes().back(), reporter.text());
}

// In a parallel run case_start writes nothing, as lines of several cases would mix. Each result
// brings its whole line, so the order is that of finishing: beta, gamma, alpha.
TC(parallel_run_writes_whole_lines_with_coloured_times) {
  ReportConfig config = report_config(Format::pretty, false);
  // With time options present, the elapsed time follows each outcome.
  config.time_options = TimeOptions{};
  config.time_options->error_on_excess = true;
  TestReporter reporter(config);

  // A seed adds "(shuffle seed: 42)" to the heading, which lets a user repeat the order.
  reporter->run_start({.selected = 3, .shuffle_seed = 42});
  reporter->case_start(kAlpha);
  reporter->case_start(kBeta);
  // The notice is a complete line of its own and does not replace alpha's later result line.
  reporter->long_running(kAlpha);
  reporter->case_result(completed(kBeta, Outcome::ok, "", 4ms));
  reporter->case_start(kGamma);
  // 700 ms comes out yellow and alpha's 1200 ms red, while beta's 4 ms has no colour.
  reporter->case_result(completed(kGamma, Outcome::ok, "", 700ms));
  // The outcome is passed in ready-made; the reporter only words and colours it.
  reporter->case_result(completed(kAlpha, Outcome::time_limit_failure, "slow\n", 1200ms));

  Tally tally;
  tally.total = 3;
  tally.passed = 2;
  tally.failed = 1;
  // Cases over their time limit have a list and a section of their own, yet count in the one
  // failed case of the summary.
  tally.time_failures = {completed(kAlpha, Outcome::time_limit_failure, "slow\n", 1200ms)};
  // Beta is in the tally, but show_output is not set, so no "successes" section appears.
  tally.passing_outputs = {completed(kBeta, Outcome::ok, "", 4ms)};
  // Two decimals are shown, so 1234 ms reads 1.23s.
  tally.suite_time = 1234ms;
  reporter->run_finish(tally);

  casework::soft::eq(reporter.text(),
                     "\nrunning 3 tests (shuffle seed: 42)\n"
                     "test alpha has been running for over 60 seconds\n"
                     "test beta ... <green>ok</green> <0.004s>\n"
                     "test gamma ... <green>ok</green> <<yellow>0.700s</yellow>>\n"
                     "test alpha ... <red>FAILED (time limit exceeded)</red> <<red>1.200s</red>>\n"
                     "\nfailures (time limit exceeded):\n"
                     "\n---- alpha stdout ----\nslow\n\n"
                     "\nfailures (time limit exceeded):\n    alpha\n"
                     "\ntest result: <red>FAILED</red>. 2 passed; 1 failed; 0 ignored; 0 measured; "
                     "0 filtered out; finished in 1.23s\n\n");
}

TC(passing_run_without_colour_or_sections) {
  // Plain output carries no colour marks: "ok" stands without the <green> tags.
  TestReporter reporter(report_config(Format::pretty, true), Colours::plain);

  // A single case makes the heading say "1 test", not "1 tests".
  reporter->run_start({.selected = 1, .shuffle_seed = std::nullopt});
  reporter->case_start(kAlpha);
  // Times are shown only with time options in force.
  reporter->case_result(completed(kAlpha, Outcome::ok, "unseen\n", 4ms));
  Tally tally;
  tally.total = 1;
  tally.passed = 1;
  tally.filtered_out = 1;
  // The output of a passing case must not show up while show_output is off.
  tally.passing_outputs = {completed(kAlpha, Outcome::ok, "unseen\n")};
  reporter->run_finish(tally);

  casework::soft::eq(
      reporter.text(),
      "\nrunning 1 test\n"
      "test alpha ... ok\n"
      "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 1 filtered out; "
      "finished in 0.00s\n\n");
}

// Calls run_finish without any earlier event, so the expected text is the closing part of the
// report alone.
TC(sections_without_output_have_no_blocks) {
  ReportConfig config = report_config(Format::pretty, true);
  config.show_output = true;
  TestReporter reporter(config);
  Tally tally;
  tally.total = 2;
  tally.passed = 1;
  tally.failed = 1;
  tally.passing_outputs = {completed(kBeta, Outcome::ok)};
  // The message "late" does not make a block; only captured output does, so alpha is just named.
  tally.failures = {completed(kAlpha, Outcome::failed_with_message, "", std::nullopt, "late")};
  reporter->run_finish(tally);

  // Each section title appears twice, once for the output blocks, here none, and once for the list
  // of names.
  casework::soft::eq(reporter.text(),
                     "\nsuccesses:\n\nsuccesses:\n    beta\n"
                     "\nfailures:\n\nfailures:\n    alpha\n"
                     "\ntest result: <red>FAILED</red>. 1 passed; 1 failed; 0 ignored; 0 measured; "
                     "0 filtered out; finished in 0.00s\n\n");
}

}  // namespace
}  // namespace pretty_report
