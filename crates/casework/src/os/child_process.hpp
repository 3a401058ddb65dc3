// Child processes of a supervised run: the split, the record pipe, stop signals and how a child ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace casework::os {

// Whether this process may split in two: the platform can, no debugger is
// attached (it would follow only one side) and no thread but the calling
// one exists yet.
[[nodiscard]] bool can_split();

// One side of a split.
struct Split {
  bool child = false;  // true on the child's side
  int pid = 0;         // parent's side: the child's process id
  int fd = -1;         // the child's end (write) or the parent's end (read) of the pipe
};

// Splits the process: the child is a copy that goes on from here with the
// write end of a fresh pipe, the parent keeps the read end. The child gets
// back the signal dispositions that the parent had before it watched for
// stop signals. Absent when the system refuses.
[[nodiscard]] std::optional<Split> split_process();

// Writes all of `bytes` to `fd`; false when the reader is gone.
bool write_all(int fd, std::string_view bytes);

// What reading the pipe gave.
enum class ReadEnd : unsigned char { data, quiet, closed, stopped };
struct ReadResult {
  ReadEnd end = ReadEnd::quiet;
  std::size_t size = 0;  // bytes read, for data
};

// Waits up to `timeout` for bytes on `fd` and reads what there is into
// `buffer`: data; quiet (nothing came); closed (every writer is gone);
// stopped (a stop signal reached the process while it watched for them; told
// once, the first time after it came).
[[nodiscard]] ReadResult read_some(int fd, std::span<char> buffer,
                                   std::chrono::milliseconds timeout);

void close_fd(int fd);

// From here on SIGTERM, SIGINT and SIGHUP no longer end this process: they
// are noted, wake read_some() and are told by stop_signal().
void watch_stop_signals();

// Gives SIGTERM, SIGINT and SIGHUP back the dispositions they had.
void stop_watching();

// The first stop signal that reached the process since watch_stop_signals(); 0: none.
[[nodiscard]] int stop_signal();

// In a child: a stop signal that comes while the reports are being written
// (between report_section(true) and report_section(false)) takes effect only
// once they are, so that what the reports show and what the parent knows
// never differ; at any other time it ends the child at once, as by default.
// Processes that a case forks get the default dispositions back.
void defer_stop_signals();
void report_section(bool inside);

// How a child ended.
struct ChildEnd {
  bool signalled = false;
  int code = 0;  // the exit status, or the signal's number
};

// The child's end, when it has ended; with `wait`, waits for it.
[[nodiscard]] std::optional<ChildEnd> child_ended(int pid, bool wait);

// Sends signal `signal` to the child.
void signal_child(int pid, int signal);

// The kill signal, which a process cannot catch.
[[nodiscard]] int kill_signal();

// "9 (SIGKILL)": the signal's number and name.
[[nodiscard]] std::string signal_text(int signal);

}  // namespace casework::os
