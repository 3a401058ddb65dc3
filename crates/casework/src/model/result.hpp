// Outcomes of cases, completed cases and the run tally that the reports are built from.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "casework/case.hpp"

namespace casework {

enum class Outcome : std::uint8_t {
  ok,
  failed,               // a check failed (or the body threw)
  failed_with_message,  // the case thread ended abnormally after the body returned
  ignored,
  time_limit_failure,  // --ensure-time and the critical time (its time limit) was reached
  not_run,             // the run ended before the case started
};

// How the harness ended a case that its body did not end.
enum class Halt : std::uint8_t {
  none,
  crashed,    // its thread crashed, and stays stopped where it was
  timed_out,  // it ran past its timeout, and its thread stays stopped where it was
  // It ran past its timeout, and its thread, which could not be stopped, was
  // let go and runs on.
  timed_out_running,
};

// Whether the case's thread stays stopped where it was, for good: it may hold
// locks that nothing will release.
[[nodiscard]] constexpr bool thread_stopped(Halt halt) {
  return halt == Halt::crashed || halt == Halt::timed_out;
}

[[nodiscard]] constexpr bool timed_out(Halt halt) {
  return halt == Halt::timed_out || halt == Halt::timed_out_running;
}

// A selected case: the descriptor and the ignored mark as case selection left it.
struct SelectedCase {
  const Case* desc = nullptr;
  bool ignore = false;
};

// The failure reports written on a case's thread while it ran (failed checks',
// soft or fatal; an escaped exception's; the harness's verdict on an expected
// failure).
struct FailureRecord {
  std::vector<std::string> messages;  // the message of each report, in order
  std::string reports;                // the full text of every report, in order
  // The case's one message: the harness's verdict when it gave one, else the
  // first report's message, followed by "\n(and N more failures)" when there
  // were others.
  std::string message;
};

struct CompletedCase {
  const Case* desc = nullptr;
  Outcome outcome = Outcome::ok;
  // failed_with_message: what went wrong; ignored: the reason the body gave
  // skip(), empty for a case that did not run; not_run: why the run ended
  // before the case started ("the run was stopped by signal 15 (SIGTERM)
  // before it started").
  std::string message{};
  std::optional<std::chrono::nanoseconds> exec_time{};  // only with time options, when the case ran
  std::string output{};                                 // captured bytes; empty with capture off
  // The real time from the case's start to its result, with or without time
  // options; 0 when it did not run.
  std::chrono::nanoseconds elapsed{0};
  FailureRecord failure{};
  // Where the case stood in the run: the executor's monotonic time at its
  // start (0 when it did not run), the worker slot it ran in (0 to the worker
  // count less 1), and whether the harness ended it (a crash of its thread,
  // its timeout).
  std::chrono::nanoseconds started{0};
  std::size_t lane = 0;
  Halt halt = Halt::none;
};

struct Tally {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::size_t not_run = 0;                     // selected cases the run ended before
  std::vector<CompletedCase> failures;         // failed, failed_with_message; completion order
  std::vector<CompletedCase> time_failures;    // time_limit_failure; completion order
  std::vector<CompletedCase> passing_outputs;  // ok; completion order
  std::vector<CompletedCase> not_run_cases;    // not_run; completion order
  std::chrono::nanoseconds suite_time{0};
  // What threads wrote through the standard streams outside a running case
  // of their own (threads a case started, a case's thread after its case was
  // reported), while capture was on; shown once at the end of the report.
  std::string stray_output;
};

// Whether the case ran and its body called skip() with a reason.
[[nodiscard]] inline bool is_skip(const CompletedCase& c) {
  return c.outcome == Outcome::ignored && !c.message.empty();
}

[[nodiscard]] constexpr bool is_failure(Outcome o) {
  return o == Outcome::failed || o == Outcome::failed_with_message ||
         o == Outcome::time_limit_failure;
}

// Whether the run did not succeed: a case failed, or one was never run. It
// decides the result word of the reports and the exit status.
[[nodiscard]] inline bool run_failed(const Tally& tally) {
  return tally.failed != 0 || tally.not_run != 0;
}

// The whole message of a case the run never started: "the case was not run: "
// and why.
[[nodiscard]] inline std::string not_run_message(const CompletedCase& c) {
  return "the case was not run: " + c.message;
}

}  // namespace casework
