// The process entry of a test executable with a static case table.
#pragma once

#include <chrono>
#include <optional>
#include <span>

#include "casework/case.hpp"
#include "casework/clock.hpp"
#include "casework/environment.hpp"

namespace casework {

// What a run needs from the world; tests replace the parts they control.
struct RunHooks {
  const Environment* environment = nullptr;  // null: the process environment
  Clock* clock = nullptr;                    // null: the system's clocks
  // After a case crashed, how long the run waits for any case to end before
  // it gives up the cases still running; absent: 60 seconds.
  std::optional<std::chrono::nanoseconds> crash_grace;
};

// Reads the command line and the environment, then prints the help, lists the
// selected cases or runs them. Returns the process exit status, 0 or 101.
[[nodiscard]] int run_static(int argc, char** argv, std::span<const Case> cases);
[[nodiscard]] int run_static(int argc, char** argv, std::span<const Case> cases,
                             const RunHooks& hooks);

}  // namespace casework
