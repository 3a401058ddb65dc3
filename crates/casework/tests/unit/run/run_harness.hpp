// RunResult and run_in_child(): runs casework's process entry in casework_run_entry_child with a
// table, clock and settings of the test's choosing, keeping its stdout, stderr and exit status.
//
// A run writes its report straight to the standard output descriptor and its errors through
// std::cerr, which the running harness holds for its own report and each case's capture: a
// case watches a whole run only in a program of its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "casework/casework.hpp"
#include "support/child_program.hpp"

namespace casework::testing {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// What the child runs (see entry_child.cpp).
struct ChildRun {
  std::string table;
  std::string clock = "fixed";
  std::vector<std::string> settings = {};  // NAME=VALUE, or !NAME: reading it runs out of memory
  bool output_on_full_device = false;      // POSIX: standard output on /dev/full
};

// Runs the entry with `words` as its command line, their first the program's name.
inline RunResult run_in_child(const ChildRun& how, const std::vector<std::string>& words) {
  std::vector<std::string> args{how.table, how.clock};
  args.insert(args.end(), how.settings.begin(), how.settings.end());
  args.emplace_back("--");
  args.insert(args.end(), words.begin(), words.end());
  ProgramStart start;
  start.output_on_full_device = how.output_on_full_device;
  ProgramRun run = run_program(beside_this_program("casework_run_entry_child"), args, start);
  casework::check(run.problem.empty(), run.problem);
  if (run.signal != 0) {
    casework::fail("the run ended by signal " + std::to_string(run.signal) + ", having written " +
                   casework::render_text(run.out) + " and " + casework::render_text(run.err));
  }
  return {run.status, std::move(run.out), std::move(run.err)};
}

}  // namespace casework::testing
