// Clock: the monotonic and wall clocks a run reads, with a fake for tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace casework {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time, for case and suite times and the long-running warning.
  [[nodiscard]] virtual std::chrono::nanoseconds monotonic() = 0;
  // Nanoseconds since 1970-01-01 00:00 UTC modulo 2^64, or absent when the
  // system clock stands before that date.
  [[nodiscard]] virtual std::optional<std::uint64_t> unix_nanos() = 0;
  // The longest real time a waiter may sleep before it reads monotonic()
  // again. The system's clocks need no polling; a clock that is moved by hand
  // asks waiters to look again soon.
  [[nodiscard]] virtual std::chrono::nanoseconds poll_interval() const {
    return (std::chrono::nanoseconds::max)();
  }
};

// The system's clocks.
[[nodiscard]] Clock& system_clock();

// A clock that moves only when told to; safe to read and move from any thread.
class FakeClock final : public Clock {
 public:
  FakeClock() = default;
  explicit FakeClock(std::optional<std::uint64_t> unix_nanos) : unix_nanos_(unix_nanos) {}

  [[nodiscard]] std::chrono::nanoseconds monotonic() override {
    return std::chrono::nanoseconds(now_.load());
  }
  [[nodiscard]] std::optional<std::uint64_t> unix_nanos() override { return unix_nanos_; }
  [[nodiscard]] std::chrono::nanoseconds poll_interval() const override {
    return std::chrono::milliseconds(1);
  }
  void advance(std::chrono::nanoseconds by) { now_.fetch_add(by.count()); }

 private:
  std::atomic<std::chrono::nanoseconds::rep> now_{0};
  std::optional<std::uint64_t> unix_nanos_;
};

}  // namespace casework
