// Case threads on POSIX systems: the system's thread name and the stack size.
#include <pthread.h>
#include <sched.h>

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "casework/casework.hpp"
#include "exec/executor.hpp"
#include "os/thread.hpp"
#include "recording_reporter.hpp"

namespace posix_case_thread {
namespace {

using namespace casework::exec;
using casework::Case;
using casework::FakeEnvironment;

FakeEnvironment with_setting(std::string name, std::string value) {
  FakeEnvironment env;
  env.set(std::move(name), std::move(value));
  return env;
}

// What the bodies saw, for the case that ran them. The cases of this file
// take turns (they share these), and run beside every other case.
std::mutex g_one_at_a_time;
std::string g_os_name;
std::size_t g_stack_size = 0;

void observe_body() {
  g_os_name = casework::os::current_thread_os_name();
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &g_stack_size);
    pthread_attr_destroy(&attr);
  }
}

Case observing(std::string_view name) {
  Case c;
  c.name = name;
  c.source_path = "t.cpp";
  c.body = observe_body;
  return c;
}

// The platform's threads, noting the stack size each is asked for.
class AskedThreads final : public casework::os::ThreadSpawner {
 public:
  [[nodiscard]] std::expected<std::unique_ptr<casework::os::CaseThread>, casework::os::SpawnRefusal>
  spawn(std::size_t stack_size, std::function<void()> entry) override {
    asked = stack_size;
    return casework::os::platform_threads().spawn(stack_size, std::move(entry));
  }
  std::size_t asked = 0;
};

// The stack a case thread was asked for, and the one it got. The system may
// give a thread more than it asked for: glibc hands a new thread the cached
// stack of a thread that has ended when that is up to four times as large, as
// it often is where other cases run beside this one.
struct Stack {
  std::size_t asked = 0;
  std::size_t got = 0;
};

Stack run_observing(const Case& c, const casework::Environment& env) {
  casework::checks::FailureReports reports(env);
  casework::checks::ThreadNumbering numbers;
  AskedThreads threads;
  ExecServices services;
  services.environment = &env;
  services.reports = &reports;
  services.numbers = &numbers;
  services.threads = &threads;
  casework::testing::RecordingReporter recorder;
  const std::vector<casework::SelectedCase> selected{{&c, false}};
  g_stack_size = 0;
  casework::soft::check(execute(selected, ExecConfig{}, services, recorder).has_value(),
                        "the run stopped");
  return {threads.asked, g_stack_size};
}

TC(carries_the_case_name_shortened_to_fifteen_bytes) {
  const std::lock_guard turn(g_one_at_a_time);
  const FakeEnvironment env;
  (void)run_observing(observing("short_name"), env);
  casework::soft::eq(g_os_name, "short_name");
  (void)run_observing(observing("github_ingest_mapping_skips_invalid_rows"), env);
  casework::soft::eq(g_os_name, "github_ingest_m");
  // A multi-byte character is not cut in half.
  (void)run_observing(observing("abcdefghijklmn\xc3\xa9xyz"), env);
  casework::soft::eq(g_os_name, "abcdefghijklmn");
}

TC(stack_size_comes_from_the_case_stack_setting) {
  const std::lock_guard turn(g_one_at_a_time);
  const Case c = observing("stack");
  const FakeEnvironment defaults;
  const Stack by_default = run_observing(c, defaults);
  casework::soft::ge(by_default.asked, std::size_t{2} << 20);
  casework::soft::lt(by_default.asked, std::size_t{3} << 20);
  casework::soft::ge(by_default.got, by_default.asked);

  const FakeEnvironment eight = with_setting("CASEWORK_CASE_STACK", "8388608");
  const Stack set = run_observing(c, eight);
  casework::soft::ge(set.asked, std::size_t{8} << 20);
  casework::soft::lt(set.asked, std::size_t{9} << 20);
  casework::soft::ge(set.got, set.asked);
  // More than the system's own default (8 MiB where `ulimit -s` says so): the
  // thread has the stack it was asked for, not the default.
  const FakeEnvironment sixteen = with_setting("CASEWORK_CASE_STACK", "16777216");
  casework::soft::ge(run_observing(c, sixteen).got, std::size_t{16} << 20);

  const FakeEnvironment garbage = with_setting("CASEWORK_CASE_STACK", "lots");
  casework::soft::eq(run_observing(c, garbage).asked, by_default.asked);

  // Below the system's minimum the minimum is used rather than refusing the thread.
  const FakeEnvironment tiny = with_setting("CASEWORK_CASE_STACK", "1");
  casework::soft::gt(run_observing(c, tiny).got, 1u);
}

std::thread::id g_thread;
void thread_id_body() { g_thread = std::this_thread::get_id(); }

TC(a_stack_the_system_cannot_provide_runs_the_case_on_the_main_thread) {
  const std::lock_guard turn(g_one_at_a_time);
  Case c = observing("huge_stack");
  c.body = thread_id_body;
  const FakeEnvironment huge = with_setting("CASEWORK_CASE_STACK", "1152921504606846976");
  g_thread = {};
  (void)run_observing(c, huge);
  // The run's main thread is the one that called execute(): this case's.
  casework::soft::eq(g_thread, std::this_thread::get_id());
}

#if defined(__linux__)
cpu_set_t g_cpus;
void cpus_body() {
  CPU_ZERO(&g_cpus);
  pthread_getaffinity_np(pthread_self(), sizeof g_cpus, &g_cpus);
}

// A case thread starts on its spawner's CPU, but its body runs with every CPU
// the process has, so that parallel cases spread out, and the spawning thread
// has them all again too.
TC(the_body_runs_with_the_process_cpus) {
  const std::lock_guard turn(g_one_at_a_time);
  cpu_set_t process;
  CPU_ZERO(&process);
  casework::eq(sched_getaffinity(0, sizeof process, &process), 0);
  Case c = observing("cpus");
  c.body = cpus_body;
  const FakeEnvironment env;
  (void)run_observing(c, env);
  {
    const casework::context counts(CPU_COUNT(&g_cpus), " of ", CPU_COUNT(&process));
    casework::soft::check(CPU_EQUAL(&g_cpus, &process), "the body ran with other CPUs");
  }
  cpu_set_t after;
  CPU_ZERO(&after);
  casework::eq(sched_getaffinity(0, sizeof after, &after), 0);
  const casework::context counts(CPU_COUNT(&after), " of ", CPU_COUNT(&process));
  casework::soft::check(CPU_EQUAL(&after, &process), "the spawning thread kept other CPUs");
}
#endif

}  // namespace
}  // namespace posix_case_thread
