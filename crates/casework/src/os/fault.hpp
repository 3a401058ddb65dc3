// Fatal faults of case threads: the per-thread fault record, the process's handlers, the last
// resort.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace casework::os {

enum class FaultKind : std::uint8_t {
  signal,          // a fatal signal (POSIX): `code` is its number
  abort,           // abort(), so also a failed assert()
  stack_overflow,  // the thread ran past the end of its stack
  terminate,       // std::terminate; `detail` holds what() of the current exception
  exception,       // a structured exception (Windows): `code` is its code
  timeout,         // stopped from outside past its timeout; `detail` holds the timeout in seconds
};

// Filled once, by the faulting thread itself, with async-signal-safe writes
// only; `raised` is set last (release), so that a reader that sees it set
// (acquire) sees the rest.
struct FaultRecord {
  static constexpr std::size_t kDetailCapacity = 480;

  FaultKind kind = FaultKind::signal;
  std::uint32_t code = 0;
  // The text of the current exception for std::terminate.
  enum class Exception : std::uint8_t { none, standard, other } exception = Exception::none;
  char detail[kDetailCapacity] = {};
  std::size_t detail_size = 0;
  // The case the thread runs, for the fault notice; set before the thread starts.
  std::string_view owner;
  // The record of the main thread while it runs a case (no thread could be
  // had for it): that thread cannot park, it goes on reporting the run. A
  // fault ends the process instead once the notice is told: with kStatusFailed
  // and nothing written when a notice was set (a supervising parent reports
  // the case), with the last resort otherwise. Its scope's end hands the
  // thread back to the record it had before.
  bool cannot_park = false;
  // Where the thread was when it faulted (once note_fault_frames() asked for
  // it) or was stopped at its timeout, noted by the thread itself, when
  // the platform can tell: return addresses, innermost first; the first is
  // the interrupted instruction when the thread was interrupted there (a
  // signal, an exception), noted one byte on, as a return address would be.
  static constexpr std::size_t kFrameCapacity = 64;
  void* frames[kFrameCapacity] = {};
  std::size_t frame_count = 0;
  // The thread that the record belongs to (the platform's handle), set by FaultScope.
  std::atomic<std::uintptr_t> thread{0};
  // Set (release) by stop_at_timeout() once `detail` holds the timeout.
  std::atomic<bool> stop_asked{false};
  std::atomic<bool> raised{false};

  [[nodiscard]] std::string_view detail_text() const { return {detail, detail_size}; }
};

// The exit status of a failed run, and of a process that a fault ends.
inline constexpr int kStatusFailed = 101;

// Installs the process's handlers of fatal signals or exceptions, once; they
// stay for the rest of the process. A fault on a thread that has a record
// (FaultScope) fills that record, counts it and parks the thread for good.
// A fault anywhere else ends the process at once: a line on standard error
// and kStatusFailed.
void install_fault_handlers();

// How many faults have been recorded in this process so far. Cheap: the main
// thread reads it every time it wakes.
[[nodiscard]] std::uint64_t faults_recorded();

// While alive, faults of the calling thread go to `record`. `stack_size` is
// the usable size of the thread's stack, for telling a stack overflow from
// another invalid access. Also gives the thread what its handler needs to
// run after a stack overflow (an alternate signal stack, or a stack guarantee).
// When it ends, faults keep going to `record` until the thread ends (its
// thread-local destructors may still fault), so `record` must live that long.
class FaultScope {
 public:
  FaultScope(FaultRecord* record, std::size_t stack_size);
  ~FaultScope();
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;

 private:
  FaultRecord* previous_;
  void* state_ = nullptr;  // the platform's per-thread state
};

// Called on the faulting thread once its record is filled, before it parks:
// must be async-signal-safe. Null (the default): nothing is told.
using FaultNotice = void (*)(const FaultRecord& record);
void set_fault_notice(FaultNotice notice);
// What the platforms' handlers call; true when a notice was set.
bool tell_fault_recorded(const FaultRecord& record);

// From now on a thread that faults notes where it was in its record
// (`frames`), with the same walk as a thread stopped at its timeout.
// Readies that walk: call it before the first case starts, outside any
// handler.
void note_fault_frames();

// Copies `from` into `to`, all but `raised`, `owner` and the frames; async-signal-safe.
void copy_fault(const FaultRecord& from, FaultRecord& to);

// Timeouts of cases: once prepared, stop_at_timeout() makes the thread of
// `record` stop for good where it is (whatever it waits in), note that place
// in the record and publish it with the kind timeout, as a fault. False
// where the platform cannot: the thread then runs on.
void prepare_timeouts();
[[nodiscard]] bool stop_at_timeout(FaultRecord& record);

// The record of the calling thread, or null outside a FaultScope.
[[nodiscard]] FaultRecord* current_fault_record();

// A fault found by ordinary code (std::terminate): copies `fault` (all but
// `raised`) into the calling thread's record, notes there where the thread
// was (from the caller of the handler that calls this on, once
// note_fault_frames() asked for it), and parks the thread for good; without a
// record, the last resort ends the process.
[[noreturn]] void record_fault_and_park(const FaultRecord& fault);

// Writes `text` to standard error, async-signal-safe, and ends the process
// with `status` without running exit handlers or destructors.
[[noreturn]] void die_now(std::string_view text, int status);

}  // namespace casework::os
