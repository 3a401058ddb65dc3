// ChildProcesses: the process and pipe calls of the supervising parent, so that its decisions run
// over a fake child in tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/child_process.hpp"

namespace casework::parent {

// What the parent asks of the system: each call is that of os/child_process.hpp
// of the same name; the real time and a pause besides, which the parent's own
// waiting reads.
class ChildProcesses {
 public:
  virtual ~ChildProcesses() = default;

  virtual void watch_stop_signals() = 0;
  virtual void stop_watching() = 0;
  [[nodiscard]] virtual int stop_signal() = 0;
  [[nodiscard]] virtual bool split_restarts() = 0;
  // A split on the child's side links the child's reports to the parent
  // (see parent_links()) before it returns.
  [[nodiscard]] virtual std::optional<os::Split> split_process() = 0;

  virtual bool write_all(int fd, std::string_view bytes) = 0;
  [[nodiscard]] virtual std::string_view records_come(os::RecordLink& link) = 0;
  virtual void records_read(os::RecordLink& link, std::size_t size) = 0;
  virtual void close_records(os::RecordLink* link) = 0;
  [[nodiscard]] virtual os::Wait wait_readable(int fd, std::chrono::milliseconds timeout) = 0;
  [[nodiscard]] virtual os::Wait wait_child_end(os::ChildProcess& child,
                                                std::chrono::milliseconds timeout) = 0;
  [[nodiscard]] virtual os::ReadResult read_now(int fd, std::span<char> buffer) = 0;
  virtual void close_fd(int fd) = 0;

  [[nodiscard]] virtual std::optional<os::ChildEnd> child_ended(os::ChildProcess& child,
                                                                bool wait) = 0;
  virtual void signal_child(os::ChildProcess& child, int signal) = 0;
  virtual void close_child(os::ChildProcess* child) = 0;

  // The child wrote every report and ended the invocation with `status`: this
  // process ends at once with it (the system's never returns), saying `note`
  // on standard error first when it is not empty.
  virtual void end_with_child(int status, const std::string& note) = 0;

  // Real time on a monotonic clock, whatever clock the reports read.
  [[nodiscard]] virtual std::chrono::nanoseconds real_now() = 0;
  virtual void pause(std::chrono::milliseconds time) = 0;
};

// The system's processes and pipes.
[[nodiscard]] ChildProcesses& system_child_processes();

}  // namespace casework::parent
