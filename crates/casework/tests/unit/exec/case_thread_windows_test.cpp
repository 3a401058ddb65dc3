// Case threads on Windows: the thread description carries the case's name where the system has
// one, and a thread is let go only once it has started.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "exec/executor.hpp"
#include "os/thread.hpp"
#include "recording_reporter.hpp"

namespace casework::exec {
namespace {

std::string g_os_name;

void observe_body() { g_os_name = os::current_thread_os_name(); }

TEST(WindowsCaseThread, DescriptionIsTheFullCaseName) {
  os::name_current_thread("probe");
  if (os::current_thread_os_name() != "probe") GTEST_SKIP() << "no thread descriptions here";
  Case c;
  c.name = "github_ingest_mapping_skips_invalid_rows";
  c.source_path = "t.cpp";
  c.body = observe_body;
  const FakeEnvironment env;
  checks::FailureReports reports(env);
  checks::ThreadNumbering numbers;
  ExecServices services;
  services.environment = &env;
  services.reports = &reports;
  services.numbers = &numbers;
  testing::RecordingReporter recorder;
  const std::vector<SelectedCase> selected{{&c, false}};
  ASSERT_TRUE(execute(selected, ExecConfig{}, services, recorder));
  EXPECT_EQ(g_os_name, "github_ingest_mapping_skips_invalid_rows");
}

// While set, every new thread of this process takes a while to start: this
// callback runs in the new thread before its entry.
std::atomic<bool> g_slow_start{false};
std::atomic<bool> g_started{false};

void NTAPI slow_start(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_ATTACH || !g_slow_start.load()) return;
  Sleep(300);
  g_started.store(true);
}

TEST(WindowsCaseThread, ALetGoThreadHasStartedWhenDetachReturns) {
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  ASSERT_NE(done, nullptr);
  g_started.store(false);
  g_slow_start.store(true);
  auto thread = os::platform_threads().spawn(0, [release, done] {
    WaitForSingleObject(release, INFINITE);
    SetEvent(done);
  });
  ASSERT_TRUE(thread.has_value()) << thread.error().description;
  (*thread)->detach();
  const bool started = g_started.load();
  g_slow_start.store(false);
  SetEvent(release);
  WaitForSingleObject(done, INFINITE);
  CloseHandle(release);
  CloseHandle(done);
  EXPECT_TRUE(started) << "detach() returned while the thread was still starting";
}

}  // namespace
}  // namespace casework::exec

// Registers slow_start with the loader as one of the program's TLS callbacks.
extern "C" {
extern const PIMAGE_TLS_CALLBACK casework_slow_start_callback;
[[gnu::section(".CRT$XLY"), gnu::used]] const PIMAGE_TLS_CALLBACK casework_slow_start_callback =
    casework::exec::slow_start;
}
