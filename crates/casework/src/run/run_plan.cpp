/*
 * Settles the decisions of a run once, in a RunPlan, and derives from it the settings of both the
 * executor and the supervising parent. plan_run() checks the settings, starts the engine, shuffles
 * and then fills the plan, returning at the first error. The facts that both sides need go through
 * set_shared_facts(), so the two cannot differ on them.
 */
#include "run/run_plan.hpp"

#include <string>
#include <utility>

#include "cli/invocation.hpp"
#include "os/cpu_limits.hpp"

namespace casework::run {
namespace {

// The facts of `plan` that the executor and the parent both hold, under the
// same names.
template <typename Config>
void set_shared_facts(const RunPlan& plan, Config& config) {
  config.fail_fast = plan.fail_fast;
  config.run_tests = plan.run_tests;
  config.time_options = plan.time_options;
  config.shuffle_seed = plan.shuffle_seed;
  config.filtered_out = plan.filtered_out;
  config.suite_start = plan.suite_start;
}

}  // namespace

std::expected<RunPlan, std::string> plan_run(const RunOptions& options, cli::Selection& selection,
                                             const Environment& env, Clock& clock,
                                             engine::EngineRun& engine, const RunHooks& hooks,
                                             std::chrono::nanoseconds suite_start) {
  const auto workers =
      cli::resolve_worker_count(options, env, [] { return os::available_parallelism(); });
  if (!workers) return std::unexpected(workers.error());
  const auto case_timeout = cli::resolve_case_timeout(env);
  if (!case_timeout) return std::unexpected(case_timeout.error());
  // Comes after the worker count and the timeout, so that a bad setting ends the run before the
  // engine starts, and before the shuffle and the plan, because it may change the selection that
  // they read.
  if (auto started = engine.start_run(selection); !started) {
    return std::unexpected(std::move(started.error()));
  }
  // A given seed shuffles even when `shuffle` is off; `shuffle` alone takes the clock's time as
  // the seed. The plan keeps the seed in either case.
  std::optional<std::uint64_t> seed = options.shuffle_seed;
  if (!seed && options.shuffle) {
    seed = clock.unix_nanos();
    if (!seed) return std::unexpected(std::string("Failed to get system time"));
  }
  if (seed) cli::shuffle_cases(selection.cases, *seed);
  const bool lists_failures = options.format == Format::pretty || options.format == Format::terse;
  // `cases` is a view into `selection`, which must outlive the plan and keep its vector unchanged.
  return RunPlan{
      .cases = selection.cases,
      .filtered_out = selection.filtered_out,
      .suite_start = suite_start,
      .workers = *workers,
      .capture = !options.nocapture,
      .fail_fast = options.fail_fast,
      .run_tests = options.run_tests,
      .time_options = options.time_options,
      .shuffle_seed = seed,
      .lists_failures = lists_failures,
      .lists_passing = lists_failures && options.show_output,
      .case_timeout = *case_timeout,
      .give_up_after_crash = hooks.give_up_after_crash,
  };
}

exec::ExecConfig exec_config(const RunPlan& plan) {
  exec::ExecConfig config;
  set_shared_facts(plan, config);
  config.workers = plan.workers;
  config.capture = plan.capture;
  // When the plan has no value, the executor's own default stays in place.
  if (plan.give_up_after_crash) config.give_up_after_crash = *plan.give_up_after_crash;
  if (plan.case_timeout) {
    config.case_timeout = plan.case_timeout->limit;
    config.case_timeout_text = plan.case_timeout->seconds;
  }
  return config;
}

parent::Supervision supervision(const RunPlan& plan) {
  parent::Supervision supervision;
  set_shared_facts(plan, supervision);
  supervision.cases = plan.cases;
  supervision.lists_failures = plan.lists_failures;
  supervision.lists_passing = plan.lists_passing;
  return supervision;
}

}  // namespace casework::run
