// A case past its timeout whose thread blocks the stop signal: given up a second later.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "casework/casework.hpp"
#include "executor_rig.hpp"
#include "os/fault.hpp"

namespace give_up {
namespace {

using namespace casework;
using namespace std::chrono_literals;

// The run of this file's case, for its body.
std::mutex g_one_at_a_time;
FakeClock* g_clock = nullptr;
testing::RecordingReporter* g_recorder = nullptr;
std::atomic<bool> g_body_ended{false};  // the run's rig outlives the thread it lets go

// Reaches its timeout of 1 s with the stop signal blocked, waits half a
// second of real time with the grace all but used up, then passes it.
void blocks_the_stop_body() {
  sigset_t realtime;
  sigemptyset(&realtime);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&realtime, signal);
  pthread_sigmask(SIG_BLOCK, &realtime, nullptr);
  g_clock->advance(1s);
  const os::FaultRecord* record = os::current_fault_record();
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!record->stop_asked.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  g_clock->advance(999ms);
  (void)g_recorder->wait_for("result blocks_the_stop failed", 500ms);
  g_clock->advance(2ms);
  // Given up, the thread is let go; it ends with the signal still blocked.
  (void)g_recorder->wait_for("result blocks_the_stop failed");
  g_body_ended = true;
}

TC(a_thread_that_blocks_the_stop_is_given_up_a_second_after_its_timeout) {
  const std::lock_guard turn(g_one_at_a_time);
  testing::ExecutorRig x;
  g_clock = &x.clock;
  g_recorder = &x.recorder;
  x.config.case_timeout = 1s;
  x.config.case_timeout_text = "1";
  static constexpr std::array table{testing::make("blocks_the_stop", blocks_the_stop_body)};
  g_body_ended = false;
  const auto tally = x.execute(table);
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!g_body_ended && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  casework::eq(g_body_ended.load(), true);
  casework::eq(tally.has_value(), true);
  const std::optional<CompletedCase> result = x.recorder.completed_of("blocks_the_stop");
  casework::eq(result.has_value(), true);
  casework::soft::eq(result->outcome, Outcome::failed);
  casework::soft::eq(result->failure.message, "the case did not finish within 1 s");
  casework::soft::eq(result->elapsed, std::chrono::nanoseconds(2001ms));
  casework::soft::eq(result->halt == casework::Halt::timed_out_running, true);
}

}  // namespace
}  // namespace give_up
