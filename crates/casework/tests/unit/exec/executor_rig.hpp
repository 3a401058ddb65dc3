// ExecutorRig: an executor run on fakes, and the case bodies that the executor's cases and their
// child program share.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <iostream>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "casework/checks.hpp"
#include "casework/detail/clock.hpp"
#include "casework/detail/environment.hpp"
#include "checks/failure_report.hpp"
#include "exec/executor.hpp"
#include "recording_reporter.hpp"

namespace casework::testing {

inline constexpr std::string_view here_file = "tests/unit/exec/executor_test.cpp";
inline constexpr const char* hint =
    "note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n";

constexpr Case make(std::string_view name, CaseBody body, CaseKind kind = CaseKind::unit) {
  Case c;
  c.name = name;
  c.source_path = here_file;
  c.start_line = 10;
  c.start_col = 4;
  c.end_line = 10;
  c.end_col = 4 + name.size();
  c.kind = kind;
  c.body = body;
  return c;
}

// A run's world, all fakes: the environment, the failure reports and thread
// numbers (the run's own main thread is 1), the clock and a recording reporter.
struct ExecutorRig {
  [[nodiscard]] exec::ExecServices services() {
    exec::ExecServices s;
    s.clock = &clock;
    s.environment = &env;
    s.reports = &reports;
    s.numbers = &numbers;
    return s;
  }

  static std::vector<SelectedCase> select(std::span<const Case> table) {
    std::vector<SelectedCase> out;
    for (const Case& c : table) out.push_back({&c, c.ignore});
    return out;
  }

  std::expected<Tally, exec::SpawnFailure> execute(std::span<const Case> table) {
    const auto selected = select(table);
    return exec::execute(selected, config, services(), recorder);
  }

  FakeEnvironment env;
  checks::FailureReports reports{env};
  checks::ThreadNumbering numbers;
  FakeClock clock;
  RecordingReporter recorder;
  exec::ExecConfig config;
};

// One fact the executor's child program saw, as it writes it: `name: "value"`
// and a newline, with newlines, quotes and backslashes in the value escaped.
inline std::string fact_line(std::string_view name, std::string_view value) {
  std::string out = std::string(name) + ": \"";
  for (const char c : value) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"\n";
}

// Shared with the case bodies, which take no arguments.
inline std::source_location g_fail_at;
inline std::atomic<bool> g_release{false};
inline std::atomic<bool> g_released_done{false};
inline std::atomic<bool> g_leftover_go{false};
inline std::atomic<bool> g_leftover_done{false};

inline void pass_body() {}
inline void fail_body() { casework::eq(1, 2, g_fail_at = std::source_location::current()); }
// A soft failure, then a fatal one that ends the body.
inline void soft_then_fatal_body() {
  casework::soft::lt(2, 1);
  casework::gt(1, 2);
  casework::soft::eq(5, 6);  // not reached
}

inline void helper_thread_body() {
  std::cout << "from the case\n";
  std::thread([] { std::cout << "from a helper thread\n" << std::flush; }).join();
}

inline void leaves_a_writer_body() {
  std::thread([] {
    while (!g_leftover_go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::cerr << "late" << std::flush;
    g_leftover_done.store(true);
  }).detach();
}

inline void waits_for_the_writer_body() {
  g_leftover_go.store(true);
  while (!g_leftover_done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs until the test lets it go.
inline void held_body() {
  while (!g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_released_done = true;
}

inline void held_writer_body() {
  while (!g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::cout << "after its case was left running\n" << std::flush;
  g_released_done = true;
}

}  // namespace casework::testing
