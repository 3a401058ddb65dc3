// run_static() on POSIX systems: a report or listing that cannot be written ends with 101.
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "run_harness.hpp"

namespace run_static_output {
namespace {

using casework::testing::ChildRun;
using casework::testing::run_in_child;

// Runs with standard output on /dev/full, where every write fails; the table (entry_child.cpp)
// holds two cases that pass.
casework::testing::RunResult run_on_full_device(const std::vector<std::string>& words) {
  return run_in_child(ChildRun{.table = "plain", .clock = "default", .output_on_full_device = true},
                      words);
}

TC(listing_that_cannot_be_written_is_an_io_error) {
  const auto o = run_on_full_device({"prog", "--list"});
  casework::soft::eq(o.status, 101);
  casework::soft::eq(o.err, "error: io error when listing tests: No space left on device\n");
}

TC(report_that_cannot_be_written_is_an_io_error_not_success) {
  const auto o = run_on_full_device({"prog", "--test-threads=1"});
  casework::soft::eq(o.status, 101);
  casework::soft::eq(o.err, "error: io error when listing tests: No space left on device\n");
}

}  // namespace
}  // namespace run_static_output
