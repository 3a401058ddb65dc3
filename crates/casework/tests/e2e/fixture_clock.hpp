// Fixture entry: runs a case table on the system clocks, or on a fixed clock for golden runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

#include "casework/case.hpp"
#include "casework/detail/clock.hpp"
#include "casework/testing.hpp"

namespace fixture {

// Monotonic time that advances by `step` on every reading (0: it stands
// still), and a fixed wall-clock time, or none (a clock before 1970).
class FixedClock final : public casework::Clock {
 public:
  FixedClock(std::chrono::nanoseconds step, std::optional<std::uint64_t> wall)
      : step_(step), wall_(wall) {}

  [[nodiscard]] std::chrono::nanoseconds monotonic() override {
    return step_ * ticks_.fetch_add(1, std::memory_order_relaxed);
  }
  [[nodiscard]] std::optional<std::uint64_t> unix_nanos() override { return wall_; }

 private:
  std::chrono::nanoseconds step_;
  std::optional<std::uint64_t> wall_;
  std::atomic<std::int64_t> ticks_{0};
};

// The wall-clock time of golden runs: 2023-11-14 22:13:20.123456789 UTC.
inline constexpr std::uint64_t kFixedUnixNanos = 1'700'000'000'123'456'789ULL;

// With FIXTURE_FIXED_CLOCK set to "1" the run reads a FixedClock: it stands
// still unless FIXTURE_CLOCK_STEP_MS gives a step in milliseconds, and its
// wall clock reads kFixedUnixNanos, or nothing when FIXTURE_BEFORE_EPOCH is "1".
// Without it the run reads the system's clocks. Calls `entry(hooks)`, where
// `hooks` gives the rest of the run's hooks with the clock replaced.
template <class Entry>
[[nodiscard]] int with_fixture_clock(Entry entry, casework::RunHooks hooks = {}) {
  const char* fixed = std::getenv("FIXTURE_FIXED_CLOCK");
  if (fixed == nullptr || std::string_view(fixed) != "1") return entry(hooks);
  const char* step_ms = std::getenv("FIXTURE_CLOCK_STEP_MS");
  const std::chrono::milliseconds step(step_ms == nullptr ? 0 : std::atoi(step_ms));
  const char* before_epoch = std::getenv("FIXTURE_BEFORE_EPOCH");
  std::optional<std::uint64_t> wall = kFixedUnixNanos;
  if (before_epoch != nullptr && std::string_view(before_epoch) == "1") wall = std::nullopt;
  FixedClock clock(step, wall);
  hooks.clock = &clock;
  return entry(hooks);
}

// Runs the case table `cases` as above.
[[nodiscard]] inline int run_with_fixture_clock(int argc, char** argv,
                                                std::span<const casework::Case> cases,
                                                casework::RunHooks hooks = {}) {
  return with_fixture_clock(
      [&](const casework::RunHooks& with_clock) {
        return casework::run_static(argc, argv, cases, with_clock);
      },
      hooks);
}

}  // namespace fixture
