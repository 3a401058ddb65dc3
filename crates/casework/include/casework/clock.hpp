// Clock: the monotonic and wall clocks a run reads, with a fake for tests.
#pragma once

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
};

// The system's clocks.
[[nodiscard]] Clock& system_clock();

}  // namespace casework
