// run_static(): help, usage errors, setting errors, the log file, runs and their exit status.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "casework/casework.hpp"
#include "run_harness.hpp"
#include "support/host_path.hpp"

namespace run_static {
namespace {

using casework::testing::ChildRun;
using casework::testing::run_in_child;

// The tables (entry_child.cpp): "passing", two cases that pass; "mixed", alpha passes and beta
// fails.
const ChildRun kPassing{.table = "passing"};
const ChildRun kMixed{.table = "mixed"};

// Takes the run by value and returns the changed copy, so the shared constants stay as they are
// and calls can be nested to add several settings.
ChildRun with_setting(ChildRun run, std::string setting) {
  run.settings.push_back(std::move(setting));
  return run;
}

// Stops at the colon after the path, so no expectation depends on a position inside entry.cpp.
const std::string kMainReportStart = "\nthread 'main' (1) failed at " +
                                     casework::testing::host("crates/casework/src/run/entry.cpp") +
                                     ":";

// With one thread alpha always reports before beta, which lets the whole output be compared.
TC(serial_run_of_passing_cases_prints_the_pretty_report_and_ends_with_zero) {
  const auto r = run_in_child(kPassing, {"prog", "--test-threads=1"});
  casework::soft::eq(r.status, 0);
  casework::soft::eq(
      r.out,
      "\nrunning 2 tests\ntest alpha ... ok\ntest beta ... ok\n\ntest result: ok. 2 passed; 0 "
      "failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n\n");
  casework::soft::eq(r.err, "");
}

TC(a_failed_case_ends_with_101) {
  // The value is a separate argument here, not joined with "=". Two threads may finish in either
  // order, so only fragments are checked.
  const auto r = run_in_child(kMixed, {"prog", "--test-threads", "2"});
  casework::soft::eq(r.status, 101);
  casework::soft::contains(r.out, "\ntest result: FAILED. 1 passed; 1 failed;");
  // The text ends at the parenthesis because the thread number after it is not fixed.
  casework::soft::contains(r.out, "---- beta stdout ----\n\nthread 'beta' (");
  casework::soft::eq(r.err, "");
}

TC(nothing_selected_ends_with_zero) {
  // The table with a failing case is used on purpose: had the filter let beta through, the status
  // would be 101.
  const auto r = run_in_child(kMixed, {"prog", "no_such_case"});
  casework::soft::eq(r.status, 0);
  casework::soft::contains(r.out, "0 passed; 0 failed; 0 ignored; 0 measured; 2 filtered out");
}

TC(bench_without_test_reports_the_cases_ignored) {
  const auto r = run_in_child(kMixed, {"prog", "--bench", "--test-threads=1"});
  casework::soft::eq(r.status, 0);
  casework::soft::contains(r.out, "test beta ... ignored\n");
}

TC(usage_error_goes_to_standard_error_with_101) {
  const auto r = run_in_child(kPassing, {"prog", "--bogus"});
  casework::soft::eq(r.status, 101);
  casework::soft::eq(r.out, "");
  casework::soft::eq(r.err, "error: Unrecognized option: 'bogus'\n");
}

TC(help_goes_to_standard_output_with_zero) {
  const auto r = run_in_child(kPassing, {"prog", "--help"});
  casework::soft::eq(r.status, 0);
  casework::soft::starts_with(r.out, "Usage: prog [OPTIONS] [FILTERS...]\n\nOptions:\n");
  casework::soft::eq(r.err, "");
}

TC(invalid_thread_count_stops_a_run_but_not_a_listing) {
  // One bad setting serves both commands, so the difference in outcome comes from --list alone.
  const ChildRun bad = with_setting(kPassing, "CASEWORK_THREADS=abc");
  const auto run = run_in_child(bad, {"prog"});
  casework::soft::eq(run.status, 101);
  casework::soft::eq(run.out, "");
  casework::soft::starts_with(run.err, kMainReportStart);
  // The leading colon and line break are the end of the location line, so the message must start
  // right below it.
  casework::soft::contains(run.err,
                           ":\nCASEWORK_THREADS is `abc`, should be a positive integer.\n");

  const auto list = run_in_child(bad, {"prog", "--list"});
  casework::soft::eq(list.status, 0);
  casework::soft::eq(list.out, "alpha: test\nbeta: test\n\n2 tests, 0 benchmarks\n");
}

TC(invalid_shuffle_seed_setting_is_a_failure_report_on_main) {
  // No --shuffle is given below: the seed setting alone is enough to stop the run.
  const ChildRun bad =
      with_setting(with_setting(kPassing, "CASEWORK_SHUFFLE_SEED=x1"), "CASEWORK_EXPERIMENTAL=1");
  const auto r = run_in_child(bad, {"prog", "-X", "experimental"});
  casework::soft::eq(r.status, 101);
  casework::soft::starts_with(r.err, kMainReportStart);
  casework::soft::contains(r.err, ":\nCASEWORK_SHUFFLE_SEED is `x1`, should be a number.\n");
}

TC(shuffle_without_seed_needs_the_system_time) {
  const ChildRun experimental = with_setting(kPassing, "CASEWORK_EXPERIMENTAL=1");
  // A copy, so that the second run still has the harness's default clock.
  ChildRun before_1970 = experimental;
  before_1970.clock = "none";
  const auto r = run_in_child(before_1970, {"prog", "-X", "experimental", "--shuffle"});
  casework::soft::eq(r.status, 101);
  casework::soft::starts_with(r.err, kMainReportStart);
  casework::soft::contains(r.err, ":\nFailed to get system time\n");

  const auto seeded = run_in_child(experimental, {"prog", "-X", "experimental", "--shuffle"});
  casework::soft::eq(seeded.status, 0);
  casework::soft::contains(seeded.out, "running 2 tests (shuffle seed: 1700000000000000000)\n");
}

// A path of its own in the temporary directory: the program may run many times at once.
std::filesystem::path temp_file(const std::string& name) {
  // Only makes up a name from two random numbers; nothing is created, and the caller removes what
  // it writes there.
  std::random_device random;
  return std::filesystem::temp_directory_path() /
         ("casework_run_" + name + "_" + std::to_string(random()) + std::to_string(random()));
}

TC(log_file_is_replaced_and_gets_one_line_per_result) {
  const auto path = temp_file("log");
  // The temporary stream closes at the end of this statement, so the old line is on disk before
  // the child starts.
  std::ofstream(path) << "old contents\n";
  const auto r = run_in_child(kMixed, {"prog", "--test-threads=1", "--logfile", path.string()});
  casework::soft::eq(r.status, 101);
  // The warning has no line break of its own; the one that opens the report ends its line.
  casework::soft::starts_with(r.out, "warning: `--logfile` is deprecated\nrunning 2 tests\n");
  std::ifstream in(path, std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  casework::soft::eq(log.str(), "ok alpha\nfailed beta\n");
  // Closed first, since Windows does not remove a file that is still open.
  in.close();
  std::filesystem::remove(path);
}

TC(log_file_that_cannot_be_created_is_an_io_error) {
  // The directory is never created, so opening a file inside it must fail.
  const auto path = temp_file("missing_dir") / "log.txt";
  const auto r = run_in_child(kPassing, {"prog", "--logfile", path.string()});
  casework::soft::eq(r.status, 101);
  // The warning comes out before the file is opened, and with no report after it nothing ends its
  // line.
  casework::soft::eq(r.out, "warning: `--logfile` is deprecated");
  casework::soft::eq(r.err, "error: io error when listing tests: No such file or directory\n");
}

}  // namespace
}  // namespace run_static
