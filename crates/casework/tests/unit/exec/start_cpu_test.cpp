// StartCpu: a parallel run starts its cases on the main thread's CPU while none runs beside them,
// until two of them took longer than a start elsewhere would.
#include "exec/start_cpu.hpp"

#include <chrono>

#include "casework/casework.hpp"

namespace start_cpu {
namespace {

using casework::exec::StartCpu;

// Long enough ago that a case started then took longer than a short case.
std::chrono::steady_clock::time_point long_ago() {
  return std::chrono::steady_clock::now() - std::chrono::seconds(1);
}

TC(a_case_starts_alone_only_while_none_runs_beside_it) {
  StartCpu cpu;
  casework::soft::eq(cpu.start_alone(false), true);
  casework::soft::eq(cpu.held(), true);
  casework::soft::eq(cpu.start_alone(true), false);
  casework::soft::eq(cpu.held(), false);
  casework::soft::eq(cpu.start_alone(false), true);
  casework::soft::eq(cpu.held(), true);
  cpu.release();
  casework::soft::eq(cpu.held(), false);
}

TC(the_second_case_that_took_longer_spreads_the_run_for_good) {
  StartCpu cpu;
  casework::eq(cpu.start_alone(false), true);
  cpu.started_alone(false, std::chrono::steady_clock::now());  // still running
  casework::eq(cpu.start_alone(false), true);
  cpu.started_alone(true, long_ago());  // ended, but late
  casework::soft::eq(cpu.start_alone(false), false);
  casework::soft::eq(cpu.held(), false);
  cpu.started_alone(true, long_ago());
  casework::soft::eq(cpu.start_alone(false), false);
}

TC(cases_that_end_at_once_keep_the_run_on_the_main_threads_cpu) {
  StartCpu cpu;
  // Ended before the main thread looked, and "yielded" after now: not late.
  const auto later = std::chrono::steady_clock::now() + std::chrono::hours(1);
  for (int i = 0; i < 5; ++i) {
    casework::eq(cpu.start_alone(false), true);
    cpu.started_alone(true, later);
  }
  casework::soft::eq(cpu.start_alone(false), true);
  casework::soft::eq(cpu.held(), true);
}

TC(a_serial_run_holds_the_cpu_until_it_lets_go) {
  StartCpu cpu;
  casework::soft::eq(cpu.held(), false);
  cpu.hold();
  cpu.hold();
  casework::soft::eq(cpu.held(), true);
  cpu.release();
  casework::soft::eq(cpu.held(), false);
}

}  // namespace
}  // namespace start_cpu
