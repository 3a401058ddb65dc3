// Failure reports: the text a failed check (or a failing runner) writes to standard error.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "casework/detail/environment.hpp"

namespace casework::checks {

inline constexpr std::string_view kBacktraceSetting = "CASEWORK_BACKTRACE";

enum class BacktraceMode : std::uint8_t { off, short_trace, full };

// Absent or "0": off; "full": every frame; any other value: the short trace.
[[nodiscard]] BacktraceMode backtrace_mode(const std::optional<std::string>& setting);

struct FailureLocation {
  std::string_view file;
  std::uint_least32_t line = 0;
  std::uint_least32_t column = 0;
};

// Who failed: the thread's name and harness number.
struct FailingThread {
  std::string_view name;
  std::uint64_t number = 0;
};

// The reports of one process (or of one test): remembers whether the first
// report has been written, and reads the backtrace setting once, when it is
// first asked for (as a run starts, or at the first report).
class FailureReports {
 public:
  explicit FailureReports(const Environment& env) : env_(env) {}

  [[nodiscard]] BacktraceMode mode();

  // The full report text. `frames` are the return addresses to list (innermost
  // first) when a trace is on; `trimmed` says the short trace left frames out.
  // `scopes`: the lines that name the open contexts and sections (scope_lines()).
  [[nodiscard]] std::string compose(const FailingThread& thread, const FailureLocation& at,
                                    std::string_view message, std::span<void* const> frames,
                                    bool trimmed, std::string_view scopes = {});

  // The report of a failure seen from another thread (a case that crashed or
  // never ended), where no stack trace can be taken: as compose() with the
  // trace off, except that a set backtrace setting gets a note instead of the
  // hint.
  [[nodiscard]] std::string compose_untraced(const FailingThread& thread, const FailureLocation& at,
                                             std::string_view message,
                                             std::string_view scopes = {});

  // The report of a case whose thread crashed and noted where it was
  // (`frames`, innermost first): with a trace on, as compose() writes a failed
  // check's report, the short trace ending at the case body's frame (the one
  // before `body_return`, where the body returns to in the harness). Without
  // frames, as compose_untraced().
  [[nodiscard]] std::string compose_crashed(const FailingThread& thread, const FailureLocation& at,
                                            std::string_view message, std::span<void* const> frames,
                                            std::uintptr_t body_return,
                                            std::string_view scopes = {});

  // The report of a case stopped from outside past its timeout: as
  // compose_untraced(), then where its thread was (`frames`, innermost
  // first, taken from outside), whatever the backtrace setting says.
  [[nodiscard]] std::string compose_stopped(const FailingThread& thread, const FailureLocation& at,
                                            std::string_view message, std::span<void* const> frames,
                                            std::string_view scopes = {});

  // A report has been written elsewhere (by an earlier process of the same
  // run): the next one is not the first.
  void note_written() { first_written_.store(true); }

 private:
  const Environment& env_;
  std::mutex read_lock_;
  std::optional<BacktraceMode> mode_;
  std::atomic<bool> first_written_{false};
};

// The short trace: cuts `frames` (innermost first) before the harness frame
// that called the case body, the one at `body_return` (0: not known); true
// when frames were cut.
[[nodiscard]] bool end_at_body(std::vector<void*>& frames, std::uintptr_t body_return);

// The reports of this process, reading the process environment.
[[nodiscard]] FailureReports& process_failure_reports();

// Writes a failure report for the calling thread to its std::cerr (so that,
// under capture, it lands in the case's output; on the console, see
// CaseContext::console, with its control characters escaped): the thread's
// name and number come from its case context ("<unnamed>" elsewhere), the
// trace from its stack, and the scopes it names from the thread's open
// contexts and sections (with `unwound`, inside the handler of a caught
// exception, also those the exception closed).
void report_failure(std::string_view message, const FailureLocation& at, bool unwound = false);

// Writes a failure report naming the main thread to `std::cerr`, the console,
// with its control characters escaped.
void report_failure_on_main(std::string_view message, const FailureLocation& at);

}  // namespace casework::checks
