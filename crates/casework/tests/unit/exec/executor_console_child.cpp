// The executor's child program: runs that write to this process's own console
// and stray output, which a case of a running harness cannot watch in its own
// process. The first argument names the run; the console output of the run is
// followed, on standard output, by one line per fact seen (fact_line()).
#include <array>
#include <iostream>
#include <string>
#include <string_view>

#include "executor_rig.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace casework;
using namespace casework::testing;

void fact(std::string_view name, std::string_view value) {
  std::cout << fact_line(name, value) << std::flush;
}

void output_fact(const ExecutorRig& rig, std::string_view name) {
  const auto result = rig.recorder.result_of(name);
  fact(std::string(name) + " output", result ? result->output : "(no result)");
}

void stray_facts(const std::expected<Tally, exec::SpawnFailure>& tally, const ExecutorRig& rig) {
  fact("stray output", tally ? tally->stray_output : "(the run stopped)");
  const auto reported = rig.recorder.tally();
  fact("reported stray output", reported ? reported->stray_output : "(no run finish)");
}

// A case that writes and starts a thread that writes. With capture on, only
// the case's thread is captured: the run's own main thread writes to the
// console ("from main", as each result comes), the thread the case started
// writes stray output. With capture off everything reaches the console.
int helper_thread_run(bool capture) {
  ExecutorRig rig;
  static constexpr std::array table{make("helper", helper_thread_body)};
  rig.config.capture = capture;
  if (capture) {
    rig.recorder.on_result = [](const CompletedCase&) { std::cout << "from main\n" << std::flush; };
  }
  const auto tally = rig.execute(table);
  output_fact(rig, "helper");
  stray_facts(tally, rig);
  return 0;
}

// A thread left running writes into the run it ended in, and that run takes it.
int stray_output_of_a_thread_left_running() {
  ExecutorRig rig;
  static constexpr std::array table{make("leaves", leaves_a_writer_body),
                                    make("waits", waits_for_the_writer_body)};
  const auto tally = rig.execute(table);
  fact("stray output", tally ? tally->stray_output : "(the run stopped)");
  output_fact(rig, "leaves");
  output_fact(rig, "waits");
  static constexpr std::array quiet{make("quiet", pass_body)};
  ExecutorRig next;
  const auto next_tally = next.execute(quiet);
  fact("next run's stray output", next_tally ? next_tally->stray_output : "(the run stopped)");
  return 0;
}

// A case thread left running by --fail-fast writes stray output once its case
// is reported: the next run takes it.
int stray_output_of_a_case_thread_left_running() {
  ExecutorRig rig;
  static constexpr std::array table{make("held", held_writer_body), make("failing", fail_body)};
  rig.config.workers = 2;
  rig.config.fail_fast = true;
  const auto tally = rig.execute(table);
  fact("stray output", tally ? tally->stray_output : "(the run stopped)");
  g_release = true;
  while (!g_released_done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  static constexpr std::array quiet{make("quiet", pass_body)};
  ExecutorRig next;
  const auto next_tally = next.execute(quiet);
  fact("next run's stray output", next_tally ? next_tally->stray_output : "(the run stopped)");
  return 0;
}

// The record of a failing case run with capture off: its reports reach
// standard error, and the record keeps them.
int uncaptured_failure_record(std::string_view body_name) {
  CaseBody body = nullptr;
  if (body_name == "fail") body = fail_body;
  if (body_name == "soft_then_fatal") body = soft_then_fatal_body;
  if (body == nullptr) return 2;
  ExecutorRig rig;
  const Case c = make("recorded", body);
  rig.config.capture = false;
  const std::vector<SelectedCase> selected{{&c, false}};
  const bool ran = exec::execute(selected, rig.config, rig.services(), rig.recorder).has_value();
  std::cerr << std::flush;
  const auto result = rig.recorder.completed_of("recorded");
  if (!ran || !result) {
    fact("run", "stopped");
    return 0;
  }
  fact("message", result->failure.message);
  fact("outcome", describe(*rig.recorder.result_of("recorded")));
  fact("reports", result->failure.reports);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The bytes as written: the cases compare them with what the run wrote.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::string_view run = argc > 1 ? argv[1] : "";
  if (run == "stray_output_of_other_threads") return helper_thread_run(true);
  if (run == "stray_output_of_a_thread_left_running") {
    return stray_output_of_a_thread_left_running();
  }
  if (run == "capture_off") return helper_thread_run(false);
  if (run == "stray_output_of_a_case_thread_left_running") {
    return stray_output_of_a_case_thread_left_running();
  }
  if (run == "uncaptured_failure_record" && argc > 2) return uncaptured_failure_record(argv[2]);
  std::cerr << "unknown run: " << run << "\n";
  return 2;
}
