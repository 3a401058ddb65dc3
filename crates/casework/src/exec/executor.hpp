// The executor: runs selected cases on threads of their own and emits the run events.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "casework/detail/clock.hpp"
#include "casework/detail/environment.hpp"
#include "checks/failure_report.hpp"
#include "checks/thread_context.hpp"
#include "model/options.hpp"
#include "model/reporter.hpp"
#include "model/result.hpp"
#include "os/thread.hpp"

namespace casework::exec {

struct ExecConfig {
  std::size_t workers = 1;  // 1: a serial run
  bool capture = true;
  bool fail_fast = false;
  // Off (--bench without --test): every selected case that is not a
  // benchmark is reported ignored.
  bool run_tests = true;
  std::optional<TimeOptions> time_options;
  std::optional<std::uint64_t> shuffle_seed;  // shown at run start
  std::size_t filtered_out = 0;
  // Monotonic time at which the suite time starts (just before selection).
  std::optional<std::chrono::nanoseconds> suite_start;
  // A case still running this long after its start gets the long-running warning.
  std::chrono::nanoseconds long_running_after = std::chrono::seconds(60);
  // After a case crashed: when no case has ended for this long, the cases
  // still running are given up (failed) and the run ends.
  std::chrono::nanoseconds give_up_after_crash = std::chrono::seconds(60);
  // How often, in real time, the main thread looks for crashed cases while
  // it waits.
  std::chrono::milliseconds crash_poll = std::chrono::milliseconds(50);
  // Set when this process takes the run over from an earlier one that ended
  // early: the tally so far (its total is the whole selection). Run start
  // has been reported; the cases given are those still to run.
  const Tally* resume = nullptr;
  // The first `alone` cases each run with no other case beside them (in a
  // parallel run too): a parent runs them so to tell which of them ends the
  // process.
  std::size_t alone = 0;
  // The thread numbers of the first cases, which run again: the numbers
  // they had (every other case gets the next number).
  std::vector<std::uint64_t> thread_numbers;
  // A case still running this long after its start is stopped where it is
  // and fails with os::unfinished_within(case_timeout_text).
  std::optional<std::chrono::nanoseconds> case_timeout;
  std::string case_timeout_text;
};

// What the executor takes from the world; tests put fakes in.
struct ExecServices {
  Clock* clock = nullptr;                      // null: the system's clocks
  const Environment* environment = nullptr;    // the case-stack setting; null: the process's
  os::ThreadSpawner* threads = nullptr;        // null: the platform's threads
  checks::FailureReports* reports = nullptr;   // null: the process's failure reports
  checks::ThreadNumbering* numbers = nullptr;  // null: the process's numbering
  // Asked after every event; false (the report can no longer be written)
  // ends the run as --fail-fast does.
  std::function<bool()> output_ok;
  // Called when the cases still running after a crash have been given up
  // and cases are left that never started: a process that can hand them to
  // a new one ends here (it does not return). Otherwise they are reported
  // as not run.
  std::function<void()> after_give_up;
  // Called once a case has crashed, before another case would start or be
  // waited for: the crashed thread may hold locks for good that they would
  // wait for. A process that can hand the rest of the run (the cases
  // running too) to a new one ends here (it does not return). Otherwise the
  // run goes on.
  std::function<void()> after_crash;
};

// The run stopped because a case thread could not be started.
struct SpawnFailure {
  std::string message;  // "failed to spawn thread to run test: " + the system's error
  Tally tally;          // the cases that completed before, and the suite time so far
};

// How many case threads runs of this process have left behind, still running
// or stopped for good (crashed, given up, or left running by --fail-fast).
[[nodiscard]] std::size_t threads_left_behind();

// Where a case body returns to inside the harness: a short stack trace ends
// at the frame that holds this return address.
[[nodiscard]] std::uintptr_t body_return_address();

// Runs `cases` in the order given, emitting run start, case start,
// long-running warnings, case results and run finish to `reporter`. Returns
// the tally that run finish carried.
// Whether a case thread of this process was let go while it ran (--fail-fast,
// a crash, a stall): what it uses must then stay.
[[nodiscard]] bool cases_left_running();

[[nodiscard]] std::expected<Tally, SpawnFailure> execute(std::span<const SelectedCase> cases,
                                                         const ExecConfig& config,
                                                         const ExecServices& services,
                                                         Reporter& reporter);

}  // namespace casework::exec
