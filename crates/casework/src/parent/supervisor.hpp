// The supervising parent: the run goes on in a child, and every way that child can end gives a
// complete report.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "casework/detail/clock.hpp"
#include "casework/detail/environment.hpp"
#include "checks/failure_report.hpp"
#include "checks/thread_context.hpp"
#include "model/options.hpp"
#include "model/reporter.hpp"
#include "model/result.hpp"

namespace casework::parent {

// Whether a run with the process's own environment gets a parent: the
// setting CASEWORK_SUPERVISE is not "0" and the process can split (see
// os::can_split()).
[[nodiscard]] bool supervision_wanted(const Environment& env);

// What the parent needs to finish a run that its child could not.
struct Supervision {
  std::span<const SelectedCase> cases;  // the whole selection, in run order
  Reporter* reporter = nullptr;         // every report of the run (console, log, report file)
  // While muted, what the reporters write is dropped: the parent brings
  // them up to the state the child's reached before it writes on.
  std::function<void(bool muted)> mute;
  std::function<void()> flush;  // flushes the console report and the log file
  std::optional<std::uint64_t> shuffle_seed;
  bool fail_fast = false;
  bool run_tests = true;
  // Which results the console report lists at its end, with their output
  // (pretty and terse: the failed cases, and with --show-output the passing
  // ones): the parent keeps those in its tally, and its reporters the rest
  // they need.
  bool lists_failures = false;
  bool lists_passing = false;
  std::optional<TimeOptions> time_options;
  std::size_t filtered_out = 0;
  std::chrono::nanoseconds suite_start{0};
  Clock* clock = nullptr;
  checks::FailureReports* reports = nullptr;
  checks::ThreadNumbering* numbers = nullptr;
  // After a stop signal, how long the child has to end before it is killed.
  std::chrono::milliseconds stop_grace = std::chrono::milliseconds(1000);
  // After a case crashed, how long the child has to report it (which takes
  // its main thread a moment) before it counts as stuck (on a lock that the
  // crashed thread holds for good) and is killed.
  std::chrono::milliseconds crash_grace = std::chrono::milliseconds(3000);
};

// This process runs cases: `cases` are those still to run. `prior` is the
// tally of an earlier child's cases when this child takes over from it: run
// start has been reported already. Also what a process that could not split
// gets: every case, no tally.
struct ChildPart {
  std::vector<SelectedCase> cases;
  std::optional<Tally> prior;
  // The first `alone` cases each run with no other case beside them: an
  // earlier child ended while they ran together, and nobody knows which of
  // them ended it.
  std::size_t alone = 0;
  // Cases that run again (an earlier child ended while they ran): the
  // reports show their start already.
  std::vector<const Case*> restarted;
  std::vector<std::uint64_t> restarted_numbers;  // their thread numbers
  // A child that takes over from another: where the run's clock stood then
  // (the end of the last case reported, at least); its clock never reads
  // earlier.
  std::optional<std::chrono::nanoseconds> resume_at;
  // A child that the parent started again: when the run started (in the
  // parent), which the suite's time counts from.
  std::optional<std::chrono::nanoseconds> suite_start;
};

// This process is the parent, the run is over with `status`, and the parent
// finished the reports (the report file is still to be written).
struct ParentEnd {
  int status = 0;
  // Said on standard error once the reports are written: how a run whose
  // reports have every result ended without its child's end ("the run was
  // stopped by signal 15 (SIGTERM) as it ended"); empty otherwise.
  std::string note;
};

// Splits the process. Returns in each child (as many as the run needs) with
// its part, and in the parent once it has finished the run. A parent whose
// child wrote every report and ended the invocation itself ends at once,
// with the child's status, and never returns.
[[nodiscard]] std::variant<ChildPart, ParentEnd> supervise(const Supervision& run);

// In a child: the two reporters that tell the parent of each event, one to
// go before every other reporter (it sends the event's record) and one after
// them (it flushes the reports, then says that they show the event). So the
// parent knows which events a child that ended early had shown. Both null in
// a process without a parent.
struct ParentLinks {
  std::unique_ptr<Reporter> before;
  std::unique_ptr<Reporter> after;
};
[[nodiscard]] ParentLinks parent_links(std::function<void()> flush);

// In a child: the invocation ends with `status`; every report is written.
void tell_parent_done(int status);

}  // namespace casework::parent
