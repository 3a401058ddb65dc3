// The run plan: the executor's configuration and the parent's are made from it, each fact of
// the plan in both, the rest at their own defaults.
#include "run/run_plan.hpp"

#include <array>
#include <chrono>
#include <optional>

#include "casework/casework.hpp"

namespace run_plan {
namespace {

using namespace casework;
using namespace std::chrono_literals;

void body() {}

Case make(std::string_view name) {
  Case c;
  c.name = name;
  c.body = body;
  return c;
}

const std::array kCases{make("alpha"), make("beta")};
const std::array kSelected{SelectedCase{&kCases[0]}, SelectedCase{&kCases[1], true}};

// A plan whose every fact differs from the default.
run::RunPlan full_plan() {
  TimeOptions time;
  time.error_on_excess = true;
  time.unit.warn = 7ms;
  return run::RunPlan{
      .cases = kSelected,
      .filtered_out = 3,
      .suite_start = 42ns,
      .workers = 4,
      .capture = false,
      .fail_fast = true,
      .run_tests = false,
      .time_options = time,
      .shuffle_seed = 99,
      .lists_failures = true,
      .lists_passing = true,
      .case_timeout = cli::CaseTimeout{2500ms, "2.5"},
      .crash_grace = 5s,
  };
}

// The facts of full_plan() that the executor and the parent both hold.
template <typename Config>
void check_shared_facts(const Config& config) {
  soft::eq(config.fail_fast, true);
  soft::eq(config.run_tests, false);
  eq(config.time_options.has_value(), true);
  soft::eq(config.time_options->error_on_excess, true);
  soft::eq(config.time_options->unit.warn.count(), 7);
  eq(config.shuffle_seed.has_value(), true);
  soft::eq(*config.shuffle_seed, 99u);
  soft::eq(config.filtered_out, 3u);
  // The executor's is optional.
  const std::optional<std::chrono::nanoseconds> suite_start = config.suite_start;
  eq(suite_start.has_value(), true);
  soft::eq(suite_start->count(), 42);
}

TC(the_executor_gets_every_fact_of_the_plan) {
  const exec::ExecConfig config = run::exec_config(full_plan());
  check_shared_facts(config);
  soft::eq(config.workers, 4u);
  soft::eq(config.capture, false);
  soft::eq(config.crash_grace.count(), std::chrono::nanoseconds(5s).count());
  eq(config.case_timeout.has_value(), true);
  soft::eq(config.case_timeout->count(), std::chrono::nanoseconds(2500ms).count());
  soft::eq(config.case_timeout_text, "2.5");
  // What only a child that takes the run over sets stays as it was.
  soft::eq(config.resume, nullptr);
  soft::eq(config.alone, 0u);
  soft::eq(config.thread_numbers.size(), 0u);
}

TC(the_parent_gets_every_fact_of_the_plan_it_holds) {
  const exec::Supervision supervision = run::supervision(full_plan());
  check_shared_facts(supervision);
  soft::eq(supervision.cases.data(), kSelected.data());
  soft::eq(supervision.cases.size(), 2u);
  soft::eq(supervision.lists_failures, true);
  soft::eq(supervision.lists_passing, true);
  // The reporters, the clock and the failure reports are the caller's.
  soft::eq(supervision.reporter, nullptr);
  soft::eq(supervision.clock, nullptr);
  soft::eq(supervision.reports, nullptr);
  soft::eq(supervision.numbers, nullptr);
}

TC(a_plan_without_a_time_limit_or_crash_grace_leaves_the_executors_own) {
  const exec::ExecConfig config = run::exec_config(run::RunPlan{.cases = kSelected});
  const exec::ExecConfig defaults;
  soft::eq(config.case_timeout.has_value(), false);
  soft::eq(config.case_timeout_text, "");
  soft::eq(config.crash_grace.count(), defaults.crash_grace.count());
  soft::eq(config.time_options.has_value(), false);
  soft::eq(config.shuffle_seed.has_value(), false);
  // The suite time of every plan starts where the plan says.
  eq(config.suite_start.has_value(), true);
  soft::eq(config.suite_start->count(), 0);
}

}  // namespace
}  // namespace run_plan
