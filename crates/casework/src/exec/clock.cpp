// The system's clocks: steady_clock for durations, system_clock for the wall time.
#include "casework/detail/clock.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

#include "lifetime/no_destructor.hpp"

namespace casework {
namespace {

class SystemClock final : public Clock {
 public:
  [[nodiscard]] std::chrono::nanoseconds monotonic() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  [[nodiscard]] std::optional<std::uint64_t> unix_nanos() override {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    if (since_epoch.count() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(since_epoch.count());
  }
};

}  // namespace

Clock& system_clock() {
  // Never destroyed: case threads left running at exit may still read it.
  static lifetime::NoDestructor<SystemClock> clock;
  return *clock;
}

}  // namespace casework
