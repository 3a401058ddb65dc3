// The run plan: what the options, the settings and the selection decide, and the executor's
// configuration and the parent's made from it, each fact of the plan in both, the rest at their
// own defaults.
#include "run/run_plan.hpp"

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "cli/settings.hpp"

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

// kSelected points into kCases, and plans made from it are returned from functions, so both arrays
// stand at namespace scope.
const std::array kCases{make("alpha"), make("beta")};
const std::array kSelected{SelectedCase{&kCases[0]}, SelectedCase{&kCases[1], true}};

// The plan of the two cases under `options`, `settings` and `hooks`, on a
// clock that reads `unix_nanos`.
struct Planned {
  // Kept beside the plan so that a test can compare the address of the plan's cases with that of
  // the selection's. The 5 is the count expected back as filtered_out.
  cli::Selection selection{{kSelected.begin(), kSelected.end()}, 5};
  // Made by default it holds an empty plan, not an error; the assignment in plan_with() puts the
  // real outcome here.
  std::expected<run::RunPlan, std::string> plan;
};
Planned plan_with(const RunOptions& options,
                  std::map<std::string, std::string, std::less<>> settings = {},
                  const RunHooks& hooks = {},
                  std::optional<std::uint64_t> unix_nanos = 1700000000000000000) {
  // The environment, clock and engine end with this call, so the tests read only what the returned
  // plan holds.
  const FakeEnvironment env(std::move(settings));
  FakeClock clock(unix_nanos);
  engine::EngineRun engine(env, "prog");
  Planned planned;
  // 17ns is the start of the suite, an odd value that the plan must hand back unchanged. With
  // `unix_nanos` empty the clock has no system time to give.
  planned.plan = run::plan_run(options, planned.selection, env, clock, engine, hooks, 17ns);
  return planned;
}

TC(the_plan_holds_what_the_options_the_settings_and_the_selection_decided) {
  RunOptions options;
  options.test_threads = 3;
  options.nocapture = true;
  options.fail_fast = true;
  options.run_tests = false;
  options.time_options = TimeOptions{};
  RunHooks hooks;
  hooks.give_up_after_crash = 5s;
  const Planned planned =
      plan_with(options, {{std::string(cli::kCaseTimeoutSetting), "2.5"}}, hooks);
  // Not soft: the plan is dereferenced on the next line, which an std::expected holding an error
  // does not allow.
  casework::eq(planned.plan.has_value(), true);
  const run::RunPlan& plan = *planned.plan;
  // Equal addresses, not just equal cases: the plan refers to the selection's list and makes no
  // copy.
  soft::eq(plan.cases.data(), planned.selection.cases.data());
  soft::eq(plan.cases.size(), 2u);
  soft::eq(plan.filtered_out, 5u);
  soft::eq(plan.suite_start.count(), 17);
  soft::eq(plan.workers, 3u);
  // The option is the negative of the fact: nocapture = true becomes capture = false.
  soft::eq(plan.capture, false);
  soft::eq(plan.fail_fast, true);
  soft::eq(plan.run_tests, false);
  soft::eq(plan.time_options.has_value(), true);
  soft::eq(plan.shuffle_seed.has_value(), false);
  eq(plan.case_timeout.has_value(), true);
  // The setting's text is kept as it was written, beside the duration made from it.
  soft::eq(plan.case_timeout->seconds, "2.5");
  eq(plan.give_up_after_crash.has_value(), true);
  soft::eq(plan.give_up_after_crash->count(), std::chrono::nanoseconds(5s).count());
}

// The first two members go into the options, the last two are what the plan must say.
struct Listing {
  Format format;
  bool show_output;
  bool lists_failures;
  bool lists_passing;
};

// show_output adds the passing cases in pretty, while json and junit list neither kind even with
// it set.
constexpr std::array kListings{
    Listing{Format::pretty, false, true, false}, Listing{Format::pretty, true, true, true},
    Listing{Format::terse, true, true, true},    Listing{Format::json, true, false, false},
    Listing{Format::junit, true, false, false},
};

TC(the_console_report_lists_failures_in_pretty_and_terse_and_passing_cases_with_their_output,
   casework::rows(kListings)) {
  const Listing& row = casework::row(kListings);
  RunOptions options;
  options.format = row.format;
  options.show_output = row.show_output;
  const Planned planned = plan_with(options);
  casework::eq(planned.plan.has_value(), true);
  soft::eq(planned.plan->lists_failures, row.lists_failures);
  soft::eq(planned.plan->lists_passing, row.lists_passing);
}

TC(a_shuffle_without_a_seed_takes_the_system_time_as_its_seed) {
  RunOptions options;
  options.shuffle = true;
  const Planned planned = plan_with(options);
  casework::eq(planned.plan.has_value(), true);
  eq(planned.plan->shuffle_seed.has_value(), true);
  // The whole reading of plan_with()'s default clock is the seed, down to the nanosecond.
  soft::eq(*planned.plan->shuffle_seed, 1700000000000000000u);
  const Planned no_time = plan_with(options, {}, {}, std::nullopt);
  soft::eq(no_time.plan.has_value(), false);
  // The check above is soft and lets the test go on, so error() is guarded: calling it on an
  // std::expected that holds a value is undefined.
  if (!no_time.plan) soft::eq(no_time.plan.error(), "Failed to get system time");
}

TC(a_setting_in_error_gives_no_plan_but_its_message) {
  const Planned threads = plan_with({}, {{std::string(cli::kThreadsSetting), "abc"}});
  eq(threads.plan.has_value(), false);
  soft::eq(threads.plan.error(), "CASEWORK_THREADS is `abc`, should be a positive integer.");
  const Planned timeout = plan_with({}, {{std::string(cli::kCaseTimeoutSetting), "-1"}});
  eq(timeout.plan.has_value(), false);
  // Only the presence of a message is checked here, not its wording, unlike the one for the
  // threads.
  soft::eq(timeout.plan.error().empty(), false);
}

// A plan whose every fact differs from the default.
run::RunPlan full_plan() {
  TimeOptions time;
  time.error_on_excess = true;
  time.unit.warn = 7ms;
  // The numbers differ from one another (3, 42, 4, 99), so a fact copied into the wrong field
  // shows up in the checks below.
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
      .give_up_after_crash = 5s,
  };
}

// The facts of full_plan() that the executor and the parent both hold.
template <typename Config>
void check_shared_facts(const Config& config) {
  // A template, since the two configurations need only share these member names. Facts that just
  // one of them holds are checked in its own test.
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
  // A plain duration converts to a filled optional, so this can fail only for a configuration
  // whose own member is optional and was left empty.
  eq(suite_start.has_value(), true);
  soft::eq(suite_start->count(), 42);
}

TC(the_executor_gets_every_fact_of_the_plan) {
  const exec::ExecConfig config = run::exec_config(full_plan());
  check_shared_facts(config);
  soft::eq(config.workers, 4u);
  soft::eq(config.capture, false);
  soft::eq(config.give_up_after_crash.count(), std::chrono::nanoseconds(5s).count());
  eq(config.case_timeout.has_value(), true);
  // One fact of the plan becomes two of the executor's: 2500ms as a duration, 2500000000 in
  // nanoseconds, and "2.5" as text. Both sides are turned into nanoseconds so that the counts
  // compare.
  soft::eq(config.case_timeout->count(), std::chrono::nanoseconds(2500ms).count());
  soft::eq(config.case_timeout_text, "2.5");
  // What only a child that takes the run over sets stays as it was.
  soft::eq(config.resume, nullptr);
  soft::eq(config.alone, 0u);
  soft::eq(config.thread_numbers.size(), 0u);
}

TC(the_parent_gets_every_fact_of_the_plan_it_holds) {
  // The plan is a temporary that ends with this line; the cases can still be compared below
  // because they lie in kSelected.
  const parent::Supervision supervision = run::supervision(full_plan());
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

TC(a_plan_without_a_timeout_or_give_up_after_crash_leaves_the_executors_own) {
  const exec::ExecConfig config = run::exec_config(run::RunPlan{.cases = kSelected});
  // The expected value is read from a fresh ExecConfig instead of written out, so changing the
  // executor's default does not break this test.
  const exec::ExecConfig defaults;
  soft::eq(config.case_timeout.has_value(), false);
  soft::eq(config.case_timeout_text, "");
  soft::eq(config.give_up_after_crash.count(), defaults.give_up_after_crash.count());
  soft::eq(config.time_options.has_value(), false);
  soft::eq(config.shuffle_seed.has_value(), false);
  // The suite time of every plan starts where the plan says.
  eq(config.suite_start.has_value(), true);
  // Zero is the plan's own default start, and it must arrive as a set value, not as an empty
  // optional.
  soft::eq(config.suite_start->count(), 0);
}

}  // namespace
}  // namespace run_plan
