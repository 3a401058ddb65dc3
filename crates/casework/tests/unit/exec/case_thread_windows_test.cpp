// Case threads on Windows: the thread description carries the case's name where the system has
// one, and a thread is let go only once it has started.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "exec/executor.hpp"
#include "os/thread.hpp"
#include "recording_reporter.hpp"

namespace windows_case_thread {
namespace {

using namespace casework::exec;

std::string g_os_name;

void observe_body() { g_os_name = casework::os::current_thread_os_name(); }

TC(description_is_the_full_case_name) {
  casework::os::name_current_thread("probe");
  if (casework::os::current_thread_os_name() != "probe")
    casework::skip("no thread descriptions here");
  casework::Case c;
  c.name = "github_ingest_mapping_skips_invalid_rows";
  c.source_path = "t.cpp";
  c.body = observe_body;
  const casework::FakeEnvironment env;
  casework::checks::FailureReports reports(env);
  casework::checks::ThreadNumbering numbers;
  ExecServices services;
  services.environment = &env;
  services.reports = &reports;
  services.numbers = &numbers;
  casework::testing::RecordingReporter recorder;
  const std::vector<casework::SelectedCase> selected{{&c, false}};
  casework::check(execute(selected, ExecConfig{}, services, recorder).has_value(),
                  "the run stopped");
  casework::soft::eq(g_os_name, "github_ingest_mapping_skips_invalid_rows");
}

// While set, every new thread of this process takes a while to start: this
// callback runs in the new thread before its entry, and notes the thread once
// it is through. Other cases may start threads meanwhile: they are slowed
// too, and the case looks for its own thread among those noted.
std::atomic<bool> g_slow_start{false};
std::mutex g_noting;
std::vector<DWORD> g_started;

void NTAPI slow_start(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_ATTACH || !g_slow_start.load()) return;
  Sleep(300);
  const std::lock_guard guard(g_noting);
  g_started.push_back(GetCurrentThreadId());
}

TC(a_let_go_thread_has_started_when_detach_returns) {
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  casework::check(release != nullptr, "no release event");
  casework::check(done != nullptr, "no done event");
  std::atomic<DWORD> id{0};
  g_slow_start.store(true);
  auto thread = casework::os::platform_threads().spawn(0, [release, done, &id] {
    WaitForSingleObject(release, INFINITE);
    id.store(GetCurrentThreadId());
    SetEvent(done);
  });
  if (!thread) {
    g_slow_start.store(false);
    casework::fail(thread.error().description);
  }
  (*thread)->detach();
  std::vector<DWORD> started;
  {
    const std::lock_guard guard(g_noting);
    started = g_started;
  }
  g_slow_start.store(false);
  SetEvent(release);
  WaitForSingleObject(done, INFINITE);
  CloseHandle(release);
  CloseHandle(done);
  casework::soft::check(std::ranges::find(started, id.load()) != started.end(),
                        "detach() returned while the thread was still starting");
}

}  // namespace
}  // namespace windows_case_thread

// Registers slow_start with the loader as one of the program's TLS callbacks.
extern "C" {
extern const PIMAGE_TLS_CALLBACK casework_slow_start_callback;
[[gnu::section(".CRT$XLY"), gnu::used]] const PIMAGE_TLS_CALLBACK casework_slow_start_callback =
    windows_case_thread::slow_start;
}
