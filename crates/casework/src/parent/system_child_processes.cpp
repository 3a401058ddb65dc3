// The supervising parent's process and pipe calls on the system.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "parent/child_link.hpp"
#include "parent/child_processes.hpp"

namespace casework::parent {
namespace {

// Carries the parent's process, pipe, signal and time calls to the system, nearly all by handing
// them unchanged to the os functions. The object has no data members: the handles and links that a
// call works on come from the caller each time. Splitting does more than forward, since it also
// connects the new child to its parent, and ending with the child does not return.
class SystemChildProcesses final : public ChildProcesses {
 public:
  void watch_stop_signals() override { os::watch_stop_signals(); }
  void stop_watching() override { os::stop_watching(); }
  int stop_signal() override { return os::stop_signal(); }
  bool split_restarts() override { return os::split_restarts(); }
  std::optional<os::Split> split_process() override {
    std::optional<os::Split> split = os::split_process();
    // Only the child's side makes the link, and before the split is returned, so the link is in
    // place when the child's part of the run begins. The parent, and a failed split (empty
    // optional), pass by.
    if (split && split->child) link_to_parent(split->records, split->last);
    return split;
  }

  bool write_all(int fd, std::string_view bytes) override { return os::write_all(fd, bytes); }
  std::string_view records_come(os::RecordLink& link) override { return os::records_come(link); }
  void records_read(os::RecordLink& link, std::size_t size) override {
    os::records_read(link, size);
  }
  void close_records(os::RecordLink* link) override { os::close_records(link); }
  os::Wait wait_readable(int fd, std::chrono::milliseconds timeout) override {
    return os::wait_readable(fd, timeout);
  }
  os::Wait wait_child_end(os::ChildProcess& child, std::chrono::milliseconds timeout) override {
    return os::wait_child_end(child, timeout);
  }
  os::ReadResult read_now(int fd, std::span<char> buffer) override {
    return os::read_now(fd, buffer);
  }
  void close_fd(int fd) override { os::close_fd(fd); }

  std::optional<os::ChildEnd> child_ended(os::ChildProcess& child, bool wait) override {
    return os::child_ended(child, wait);
  }
  void signal_child(os::ChildProcess& child, int signal) override {
    os::signal_child(child, signal);
  }
  void close_child(os::ChildProcess* child) override { os::close_child(child); }

  [[noreturn]] void end_with_child(int status, const std::string& note) override {
    // The note goes straight to descriptor 2, since _Exit runs no destructors or exit handlers and
    // need not flush buffered streams.
    if (!note.empty()) (void)os::write_all(2, "error: " + note + "\n");
    std::_Exit(status);
  }

  std::chrono::nanoseconds real_now() override {
    // A steady clock never goes back when the wall clock is set, but its epoch is arbitrary: only
    // differences between two readings mean something.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  void pause(std::chrono::milliseconds time) override { std::this_thread::sleep_for(time); }
};

}  // namespace

ChildProcesses& system_child_processes() {
  // Built on the first call and shared by every later one; callers get a reference and don't own
  // it.
  static SystemChildProcesses processes;
  return processes;
}

}  // namespace casework::parent
