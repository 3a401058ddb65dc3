// Child processes of a supervised run: the split, the records, stop signals and how a child ended.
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

// Whether a split starts the program again as the child (Windows), which
// then knows nothing of the run so far, rather than copying this process
// (POSIX, where the child has every state of the parent).
[[nodiscard]] bool split_restarts();

// Whether this process is such a restarted child, started to run cases for
// its parent.
[[nodiscard]] bool started_as_child();

// The way of the run's records from a child to its parent: memory the two
// share (POSIX: a ring that the child's writes reach without a system call,
// and where what a dead child wrote stays) or a pipe (Windows).
struct RecordLink;

// A child process as its parent holds it: its process id (and on Windows its
// process handle and whether the parent killed it).
struct ChildProcess;

// One side of a split: the records of the run, and a pipe from the child to
// the parent for the last record alone (and crash and exit notices, and word
// that the records have no room). The parent waits on the pipe only (and
// reads the records when it wakes or a while has passed): on POSIX the
// records of a run cost it no wake-ups. On Windows, where an anonymous pipe
// cannot be waited for, the parent looks at the pipe every millisecond
// (wait_readable()).
struct Split {
  bool child = false;               // true on the child's side
  ChildProcess* process = nullptr;  // parent's side: the child
  RecordLink* records = nullptr;    // the child's end (sends) or the parent's end (reads)
  int last = -1;  // the child's end (write) or the parent's end (read, not blocking)
  // Where a split restarts the program: the pipe from the parent to the
  // child that carries the run so far (the parent's end writes, the child's
  // reads until it closes). -1 where the child is a copy.
  int history = -1;
};

// Splits the process: the child is a copy that goes on from here (or, where
// a split restarts the program, the program started again with its own
// command line, which comes back here), with the sending ends of fresh
// records and a fresh pipe; the parent keeps the reading ends. The child
// gets back the signal dispositions that the parent had before it watched
// for stop signals, and dies with the parent. Absent when the system refuses.
[[nodiscard]] std::optional<Split> split_process();

// Writes all of `bytes` to `fd`; false when the reader is gone.
bool write_all(int fd, std::string_view bytes);

// In a child: sends `bytes` on the records, after all sent before. When
// they have no room, writes `no_room` to the pipe of the last record (which
// wakes the parent) and waits for the parent to take some: no byte is lost.
// False when the parent is gone.
[[nodiscard]] bool send_records(RecordLink& link, std::string_view bytes, std::string_view no_room);

// In the parent: the bytes of the records that have come and are not read
// yet (their first part: more may follow at once), without waiting; empty
// when none has.
[[nodiscard]] std::string_view records_come(RecordLink& link);
// In the parent: the first `size` bytes of records_come() are read.
void records_read(RecordLink& link, std::size_t size);

// In the parent, once the child has ended: lets go of the records.
void close_records(RecordLink* link);

// What waiting for a pipe gave: it can be read (bytes, or every writer is
// gone); nothing came in time; a stop signal reached the process while it
// watched for them (told once, the first time after it came).
enum class Wait : unsigned char { readable, quiet, stopped };
[[nodiscard]] Wait wait_readable(int fd, std::chrono::milliseconds timeout);

// Waits for the child to end: readable once it has (child_ended() then
// tells how, without waiting); stopped and quiet as for wait_readable().
[[nodiscard]] Wait wait_child_end(ChildProcess& child, std::chrono::milliseconds timeout);

// Reads what `fd` holds now into `buffer`, without waiting.
enum class ReadEnd : unsigned char { data, empty, closed };
struct ReadResult {
  ReadEnd end = ReadEnd::empty;
  std::size_t size = 0;  // bytes read, for data
};
[[nodiscard]] ReadResult read_now(int fd, std::span<char> buffer);

void close_fd(int fd);

// From here on SIGTERM, SIGINT and SIGHUP no longer end this process: they
// are noted, end a wait_readable() or wait_child_end() under way (which then
// gives Wait::stopped) and are told by stop_signal().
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
// An exit() or quick_exit() of a case likewise waits (up to a second) for
// the reports to be written, and no report is begun after it.
void defer_stop_signals();
void report_section(bool inside);

// In a child: called first when exit() or quick_exit() ends the process, on
// the thread that called it (after the exit handlers registered later than
// defer_stop_signals()). Null (the default): nothing is told.
using ExitNotice = void (*)();
void set_exit_notice(ExitNotice notice);

// How a child ended.
struct ChildEnd {
  bool signalled = false;
  int code = 0;  // the exit status, or the signal's number
};

// The child's end, when it has ended; with `wait`, waits for it.
[[nodiscard]] std::optional<ChildEnd> child_ended(ChildProcess& child, bool wait);

// Sends signal `signal` to the child.
void signal_child(ChildProcess& child, int signal);

// In the parent, once the child has ended: lets go of what it held of it.
void close_child(ChildProcess* child);

// The kill signal, which a process cannot catch.
[[nodiscard]] int kill_signal();

// "0", "101": an exit status as users know it (on Windows the status codes
// a process ends with on a fault, such as 0xC0000409, in hexadecimal).
[[nodiscard]] std::string exit_status_text(int code);

// "9 (SIGKILL)": the signal's number and name.
[[nodiscard]] std::string signal_text(int signal);

}  // namespace casework::os
