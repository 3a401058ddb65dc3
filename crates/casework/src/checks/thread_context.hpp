// The harness's view of the current thread: its report name and number, and where failures go.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace casework {
struct FailureRecord;
}  // namespace casework

namespace casework::checks {

class FailureReports;
struct ScopeChain;

// Set on a thread while it runs a case body.
struct CaseContext {
  std::string_view thread_name;  // the case's name
  std::uint64_t thread_number = 0;
  FailureReports* reports = nullptr;  // null: the process's failure reports
  // The return address of the harness's call of the body: the short stack
  // trace ends at the frame that holds it. 0 when unknown.
  std::uintptr_t body_return = 0;
  // When set, also receives every failure report written on the thread.
  FailureRecord* record = nullptr;
  // The case's open contexts and sections; null: the thread's own.
  ScopeChain* scopes = nullptr;
  // The table of a case per row, and the row's index (casework::row()).
  const void* rows = nullptr;
  std::size_t member = 0;
  // The thread's standard streams reach the console (its case runs with
  // capture off, or it is the main thread) rather than a capture buffer: its
  // failure reports are written with their control characters escaped.
  bool console = false;
};

// The context of the calling thread, or null outside a case body.
[[nodiscard]] CaseContext* current_context();

// Makes `context` the calling thread's context for the scope's lifetime.
class ScopedContext {
 public:
  explicit ScopedContext(CaseContext* context);
  ~ScopedContext();
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;

 private:
  CaseContext* previous_;
};

// Thread numbers of failure reports: the main thread is 1, every other thread
// gets the next number when the harness first needs one for it.
class ThreadNumbering {
 public:
  static constexpr std::uint64_t main_thread = 1;
  [[nodiscard]] std::uint64_t next() { return next_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> next_{main_thread + 1};
};

// The numbering shared by everything in this process.
[[nodiscard]] ThreadNumbering& process_thread_numbers();

}  // namespace casework::checks
