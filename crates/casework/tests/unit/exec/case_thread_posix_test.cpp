// Case threads on POSIX systems: the system's thread name and the stack size.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <array>
#include <cstddef>
#include <string>
#include <thread>

#include "exec/executor.hpp"
#include "os/thread.hpp"
#include "recording_reporter.hpp"

namespace casework::exec {
namespace {

FakeEnvironment with_setting(std::string name, std::string value) {
  FakeEnvironment env;
  env.set(std::move(name), std::move(value));
  return env;
}

std::string g_os_name;
std::size_t g_stack_size = 0;

void observe_body() {
  g_os_name = os::current_thread_os_name();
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

std::size_t run_observing(const Case& c, const Environment& env) {
  checks::FailureReports reports(env);
  checks::ThreadNumbering numbers;
  ExecServices services;
  services.environment = &env;
  services.reports = &reports;
  services.numbers = &numbers;
  testing::RecordingReporter recorder;
  const std::vector<SelectedCase> selected{{&c, false}};
  g_stack_size = 0;
  EXPECT_TRUE(execute(selected, ExecConfig{}, services, recorder));
  return g_stack_size;
}

TEST(PosixCaseThread, CarriesTheCaseNameShortenedToFifteenBytes) {
  const FakeEnvironment env;
  run_observing(observing("short_name"), env);
  EXPECT_EQ(g_os_name, "short_name");
  run_observing(observing("github_ingest_mapping_skips_invalid_rows"), env);
  EXPECT_EQ(g_os_name, "github_ingest_m");
  // A multi-byte character is not cut in half.
  run_observing(observing("abcdefghijklmn\xc3\xa9xyz"), env);
  EXPECT_EQ(g_os_name, "abcdefghijklmn");
}

TEST(PosixCaseThread, StackSizeComesFromTheCaseStackSetting) {
  const Case c = observing("stack");
  const FakeEnvironment defaults;
  const std::size_t by_default = run_observing(c, defaults);
  EXPECT_GE(by_default, std::size_t{2} << 20);
  EXPECT_LT(by_default, std::size_t{3} << 20);

  const FakeEnvironment eight = with_setting("CASEWORK_CASE_STACK", "8388608");
  const std::size_t set = run_observing(c, eight);
  EXPECT_GE(set, std::size_t{8} << 20);
  EXPECT_LT(set, std::size_t{9} << 20);

  const FakeEnvironment garbage = with_setting("CASEWORK_CASE_STACK", "lots");
  EXPECT_EQ(run_observing(c, garbage), by_default);

  // Below the system's minimum the minimum is used rather than refusing the thread.
  const FakeEnvironment tiny = with_setting("CASEWORK_CASE_STACK", "1");
  EXPECT_GT(run_observing(c, tiny), 1u);
}

std::thread::id g_thread;
void thread_id_body() { g_thread = std::this_thread::get_id(); }

TEST(PosixCaseThread, AStackTheSystemCannotProvideRunsTheCaseOnTheMainThread) {
  Case c = observing("huge_stack");
  c.body = thread_id_body;
  const FakeEnvironment huge = with_setting("CASEWORK_CASE_STACK", "1152921504606846976");
  g_thread = {};
  run_observing(c, huge);
  EXPECT_EQ(g_thread, std::this_thread::get_id());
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
TEST(PosixCaseThread, TheBodyRunsWithTheProcessCpus) {
  cpu_set_t process;
  CPU_ZERO(&process);
  ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
  Case c = observing("cpus");
  c.body = cpus_body;
  const FakeEnvironment env;
  run_observing(c, env);
  EXPECT_TRUE(CPU_EQUAL(&g_cpus, &process)) << CPU_COUNT(&g_cpus) << " of " << CPU_COUNT(&process);
  cpu_set_t after;
  CPU_ZERO(&after);
  ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&after, &process)) << CPU_COUNT(&after) << " of " << CPU_COUNT(&process);
}
#endif

}  // namespace
}  // namespace casework::exec
