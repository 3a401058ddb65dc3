// The run plan: what the command line, the settings and the selection decided for one run; the
// executor's configuration and the supervising parent's are both made from it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "casework/detail/clock.hpp"
#include "casework/detail/environment.hpp"
#include "casework/testing.hpp"
#include "cli/case_timeout.hpp"
#include "cli/invocation.hpp"
#include "engine/engine_run.hpp"
#include "exec/executor.hpp"
#include "model/options.hpp"
#include "model/result.hpp"
#include "parent/supervisor.hpp"

namespace casework::run {

struct RunPlan {
  std::span<const SelectedCase> cases{};  // the whole selection, in run order
  std::size_t filtered_out = 0;
  // Monotonic time at which the suite time starts (just before selection).
  std::chrono::nanoseconds suite_start{0};
  std::size_t workers = 1;  // 1: a serial run
  bool capture = true;
  bool fail_fast = false;
  // Off (--bench without --test): every selected case that is not a
  // benchmark is reported ignored.
  bool run_tests = true;
  std::optional<TimeOptions> time_options{};
  std::optional<std::uint64_t> shuffle_seed{};  // shown at run start
  // What the console report lists at its end, with their output: the failed
  // cases (pretty and terse), and with --show-output the passing ones.
  bool lists_failures = false;
  bool lists_passing = false;
  // CASEWORK_CASE_TIMEOUT: how long a case may run before it is stopped.
  std::optional<cli::CaseTimeout> case_timeout{};
  // After a case crashed, how long the executor waits for another to end
  // before it gives up those still running (a test's own; otherwise the
  // executor's).
  std::optional<std::chrono::nanoseconds> give_up_after_crash{};
};

// The plan of a run of `selection` as `options` ask, once `engine` has
// started it (which keeps the shard's part of the selection) and the cases
// are shuffled if asked; the suite time starts at `suite_start`. The error is
// the text that the main thread reports.
[[nodiscard]] std::expected<RunPlan, std::string> plan_run(
    const RunOptions& options, cli::Selection& selection, const Environment& env, Clock& clock,
    engine::EngineRun& engine, const RunHooks& hooks, std::chrono::nanoseconds suite_start);

// The executor's configuration for the whole of `plan` (a child that takes
// the run over from another changes what it takes over).
[[nodiscard]] exec::ExecConfig exec_config(const RunPlan& plan);

// The parent's facts of `plan`; the reporters, the clock and the failure
// reports are the caller's to set.
[[nodiscard]] parent::Supervision supervision(const RunPlan& plan);

}  // namespace casework::run
