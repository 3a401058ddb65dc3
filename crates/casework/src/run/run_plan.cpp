#include "run/run_plan.hpp"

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

exec::ExecConfig exec_config(const RunPlan& plan) {
  exec::ExecConfig config;
  set_shared_facts(plan, config);
  config.workers = plan.workers;
  config.capture = plan.capture;
  if (plan.crash_grace) config.crash_grace = *plan.crash_grace;
  if (plan.case_timeout) {
    config.case_timeout = plan.case_timeout->limit;
    config.case_timeout_text = plan.case_timeout->seconds;
  }
  return config;
}

exec::Supervision supervision(const RunPlan& plan) {
  exec::Supervision supervision;
  set_shared_facts(plan, supervision);
  supervision.cases = plan.cases;
  supervision.lists_failures = plan.lists_failures;
  supervision.lists_passing = plan.lists_passing;
  return supervision;
}

}  // namespace casework::run
