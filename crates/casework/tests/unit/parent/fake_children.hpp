// FakeChildren: child processes that the parent's cases script step by step, on a clock of their
// own.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "casework/casework.hpp"
#include "os/child_process.hpp"
#include "parent/child_processes.hpp"

namespace casework::testing {

// One thing a scripted child does; each time the parent waits for it (or
// for its end) with nothing to read, it does the next.
struct Step {
  enum class Kind : unsigned char { records, last, quiet, stop, end };
  Kind kind = Kind::quiet;
  std::string bytes;                  // records, last: what it sends there
  std::chrono::milliseconds time{0};  // quiet: how long nothing happens
  int signal = 0;                     // stop: the stop signal that reaches the parent
  os::ChildEnd end;                   // end: how the child ends
};

inline Step records(std::string bytes) {
  return {Step::Kind::records, std::move(bytes), {}, 0, {}};
}
inline Step last(std::string bytes) { return {Step::Kind::last, std::move(bytes), {}, 0, {}}; }
inline Step quiet(std::chrono::milliseconds time) { return {Step::Kind::quiet, {}, time, 0, {}}; }
inline Step stop(int signal) { return {Step::Kind::stop, {}, {}, signal, {}}; }
inline Step exits(int code) { return {Step::Kind::end, {}, {}, 0, os::ChildEnd{false, code}}; }
inline Step killed_by(int signal) {
  return {Step::Kind::end, {}, {}, 0, os::ChildEnd{true, signal}};
}

// A child the parent will start. Once its steps are done it lives on and
// sends nothing.
struct ScriptedChild {
  std::vector<Step> steps;
  // A signal other than the kill signal does not end it.
  bool ignores_stop = false;
  // The split returns on the child's side: the parent gives it its part.
  bool as_child = false;
};

// The parent's processes: each split starts the next scripted child (the
// system refuses once there is none). A parent that would wait for ever (an
// hour of the fake clock, or a child that never ends) fails the case.
class FakeChildren final : public parent::ChildProcesses {
 public:
  // `restarts`: a split starts the program again, and the parent sends each
  // new child the run so far.
  explicit FakeChildren(std::vector<ScriptedChild> children, bool restarts = false)
      : children_(std::move(children)), restarts_(restarts) {}

  // The parent's real time, which only waits move.
  [[nodiscard]] std::chrono::nanoseconds now() const { return now_; }
  // Every signal the parent sent, to every child, in order.
  [[nodiscard]] const std::vector<int>& signals() const { return signals_; }
  [[nodiscard]] std::size_t splits() const { return splits_; }
  // Where a split restarts the program: what the parent sent each child of
  // the run so far.
  [[nodiscard]] const std::vector<std::string>& histories() const { return histories_; }
  // The status and note the parent ended with beside its child, if it did.
  [[nodiscard]] const std::optional<std::pair<int, std::string>>& ended_with() const {
    return ended_with_;
  }

  void watch_stop_signals() override {}
  void stop_watching() override {}
  int stop_signal() override { return stop_signal_; }
  bool split_restarts() override { return restarts_; }
  std::optional<os::Split> split_process() override {
    if (splits_ == children_.size()) return std::nullopt;
    child_ = Running{};
    child_.script = &children_[splits_++];
    os::Split split;
    split.child = child_.script->as_child;
    split.process = reinterpret_cast<os::ChildProcess*>(&child_);
    split.records = reinterpret_cast<os::RecordLink*>(&link_);
    split.last = kLast;
    if (restarts_) {
      split.history = kHistory;
      histories_.emplace_back();
    }
    return split;
  }

  bool write_all(int fd, std::string_view bytes) override {
    if (fd == kHistory) histories_.back() += bytes;
    return true;
  }
  std::string_view records_come(os::RecordLink&) override {
    return std::string_view(child_.records).substr(child_.records_read);
  }
  void records_read(os::RecordLink&, std::size_t size) override { child_.records_read += size; }
  void close_records(os::RecordLink*) override {}
  os::Wait wait_readable(int, std::chrono::milliseconds timeout) override {
    return wait([this] { return child_.last_read < child_.last.size() || child_.end; }, timeout);
  }
  os::Wait wait_child_end(os::ChildProcess&, std::chrono::milliseconds timeout) override {
    return wait([this] { return child_.end.has_value(); }, timeout);
  }
  os::ReadResult read_now(int fd, std::span<char> buffer) override {
    if (fd != kLast) return {os::ReadEnd::closed, 0};
    const std::size_t size = std::min(buffer.size(), child_.last.size() - child_.last_read);
    if (size != 0) {
      std::copy_n(child_.last.data() + child_.last_read, size, buffer.data());
      child_.last_read += size;
      return {os::ReadEnd::data, size};
    }
    return {child_.end ? os::ReadEnd::closed : os::ReadEnd::empty, 0};
  }
  void close_fd(int) override {}
  void close_child(os::ChildProcess*) override {}

  std::optional<os::ChildEnd> child_ended(os::ChildProcess&, bool wait) override {
    while (wait && !child_.end && child_.next < child_.script->steps.size()) act();
    casework::check(!wait || child_.end.has_value(),
                    "the parent waits for ever for a child that does not end");
    return child_.end;
  }
  void signal_child(os::ChildProcess&, int signal) override {
    signals_.push_back(signal);
    if (child_.end) return;
    if (signal == os::kill_signal() || !child_.script->ignores_stop) {
      child_.end = os::ChildEnd{true, signal};
    }
  }

  void end_with_child(int status, const std::string& note) override {
    ended_with_.emplace(status, note);
  }
  std::chrono::nanoseconds real_now() override { return now_; }
  void pause(std::chrono::milliseconds time) override { pass(time); }

 private:
  static constexpr int kLast = 7;
  static constexpr int kHistory = 8;

  struct Running {
    const ScriptedChild* script = nullptr;
    std::size_t next = 0;  // its next step
    std::string records;
    std::size_t records_read = 0;
    std::string last;
    std::size_t last_read = 0;
    std::optional<os::ChildEnd> end;
    std::chrono::nanoseconds quiet_until{0};
  };

  template <class Ready>
  os::Wait wait(Ready ready, std::chrono::milliseconds timeout) {
    for (bool acted = false;; acted = true) {
      if (ready()) return os::Wait::readable;
      if (stop_coming_ != 0) {
        if (stop_signal_ == 0) stop_signal_ = stop_coming_;
        stop_coming_ = 0;
        return os::Wait::stopped;
      }
      if (acted || now_ < child_.quiet_until || child_.next == child_.script->steps.size()) break;
      act();
    }
    pass(timeout);
    return os::Wait::quiet;
  }

  void act() {
    const Step& step = child_.script->steps[child_.next++];
    switch (step.kind) {
      case Step::Kind::records:
        child_.records += step.bytes;
        break;
      case Step::Kind::last:
        child_.last += step.bytes;
        break;
      case Step::Kind::quiet:
        child_.quiet_until = now_ + step.time;
        break;
      case Step::Kind::stop:
        stop_coming_ = step.signal;
        break;
      case Step::Kind::end:
        child_.end = step.end;
        break;
    }
  }

  void pass(std::chrono::milliseconds time) {
    now_ += time;
    casework::check(now_ < std::chrono::hours(1), "the parent waits for ever");
  }

  std::vector<ScriptedChild> children_;
  bool restarts_ = false;
  std::vector<std::string> histories_;
  std::size_t splits_ = 0;
  Running child_;
  int link_ = 0;  // what the records' link points at: nothing is read through it
  std::vector<int> signals_;
  int stop_coming_ = 0;
  int stop_signal_ = 0;
  std::optional<std::pair<int, std::string>> ended_with_;
  std::chrono::nanoseconds now_{0};
};

}  // namespace casework::testing
