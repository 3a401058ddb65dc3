// Run records: the compact messages in which a supervised child tells its parent how the run goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.hpp"

namespace casework::exec {

enum class RecordKind : std::uint8_t {
  run_start = 5,  // the run-start event has been reported
  case_start = 1,
  long_running = 2,
  case_result = 3,
  final = 4,  // the child has written every report and ended the invocation
  // The reports show the event of the record before (each event's record is
  // sent before its text is written, this one after).
  shown = 6,
  // Sent by a case thread that crashed, from its signal handler: `name` and
  // `result.message` say which case and how.
  crashed = 7,
  // Sent by a parent to a child that it started again (see
  // os::split_restarts()): when the run started, on the monotonic clock.
  origin = 8,
  // Sent by a child as exit() or quick_exit() ends it, from the thread of the
  // case that called it: `name` says which.
  exiting = 9,
  // Sent by a parent to a child that it started again: the case `name` ran
  // when its process ended beside it, and runs again (`alone`: with no other
  // case beside it).
  again = 10,
  // The run-finish event is being reported: every result is in, and `at` is
  // the suite time of the summary.
  run_finish = 11,
  // Sent with the last record: the child waits for room for its records.
  no_room = 12,
};

// One record as read back. For a result, `result.desc` is left null: the
// reader finds the case by `name`.
struct RunRecord {
  RecordKind kind = RecordKind::case_start;
  std::string name;
  CompletedCase result;
  int status = 0;                  // final only: the invocation's exit status
  std::chrono::nanoseconds at{0};  // origin: when the run started; run_finish: the suite time
  bool alone = false;              // again only
  // crashed only: where the crashed thread was, as it noted it (return
  // addresses, innermost first; none when it noted nothing), and where a case
  // body returns to in the child's code (0: not known).
  std::vector<void*> frames;
  std::uintptr_t body_return = 0;
};

// Each record is one frame: the kind (one byte), the length of the rest
// (four bytes, little-endian) and the rest. A result's rest: the name, the
// outcome (one byte), a byte of flags (time given, crashed), the
// time, the elapsed time, the start (eight bytes each), the worker slot (four
// bytes), the message, the output, the last failure message and the failure
// reports; each text is its length (four bytes) and its bytes. A crash
// notice's rest: the name, the message, where the body returns to (eight
// bytes), the number of frames (four bytes) and each frame (eight bytes).
[[nodiscard]] std::string encode_run_start();
[[nodiscard]] std::string encode_case_start(std::string_view name);
[[nodiscard]] std::string encode_long_running(std::string_view name);
[[nodiscard]] std::string encode_case_result(const CompletedCase& result);
[[nodiscard]] std::string encode_final(int status);
[[nodiscard]] std::string encode_shown();
[[nodiscard]] std::string encode_origin(std::chrono::nanoseconds at);
[[nodiscard]] std::string encode_exiting(std::string_view name);
[[nodiscard]] std::string encode_again(std::string_view name, bool alone);
[[nodiscard]] std::string encode_run_finish(std::chrono::nanoseconds suite_time);
[[nodiscard]] std::string encode_no_room();
// The same frames, appended to `out` (which allocates nothing once it has
// room for them).
void append_case_start(std::string& out, std::string_view name);
void append_long_running(std::string& out, std::string_view name);
void append_case_result(std::string& out, const CompletedCase& result);
// Writes the crash notice into `out` without allocating (async-signal-safe);
// returns its size, 0 when it does not fit.
[[nodiscard]] std::size_t encode_crashed(std::span<char> out, std::string_view name,
                                         std::string_view message, std::span<void* const> frames,
                                         std::uintptr_t body_return);

// Collects bytes as they come and hands out the records they complete. It
// holds only the records not handed out yet, and the memory of a large one
// goes once it is.
class RecordReader {
 public:
  void feed(std::string_view bytes);
  // The next complete record; absent when more bytes are needed. A frame
  // that does not read back (which only damaged records give) ends the
  // records: `damaged()` is then true.
  [[nodiscard]] std::optional<RunRecord> next();
  // feed() and next() in one, without a copy of `bytes`: hands each record
  // they complete to `take`, in order, and keeps only the start of a record
  // they leave unfinished.
  void read(std::string_view bytes, const std::function<void(RunRecord&&)>& take);
  [[nodiscard]] bool damaged() const { return damaged_; }
  // The memory it holds for bytes not handed out yet.
  [[nodiscard]] std::size_t held() const { return pending_.capacity(); }

 private:
  // The record at the start of `rest`, and its size in `used`; absent when
  // it is not complete (or damaged).
  [[nodiscard]] std::optional<RunRecord> decode(std::string_view rest, std::size_t& used);
  // How many more bytes the record begun in `pending_` needs (for its head
  // first); 0 when none is begun or it is complete.
  [[nodiscard]] std::size_t missing() const;

  std::string pending_;
  std::size_t at_ = 0;  // where in `pending_` the next record begins
  bool damaged_ = false;
};

}  // namespace casework::exec
