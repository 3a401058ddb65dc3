// The process entries of a test executable: a static case table, or every registered TC().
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
  // The cases that TC() defines in the program, each of which a table must
  // hold. Absent: registered_cases(). A test that runs tables of its own
  // making gives what it means (an empty span: none).
  std::optional<std::span<const Case>> registered;
  // After a case crashed, how long the run waits for any case to end before
  // it gives up the cases still running; absent: 60 seconds.
  std::optional<std::chrono::nanoseconds> crash_grace;
};

// Reads the command line and the environment, then prints the help, lists the
// selected cases or runs them. Returns the process exit status, 0 or 101.
// Refuses to start (status 101, an error on standard error) when two
// descriptors share a name or a TC() of the program is missing from `cases`.
[[nodiscard]] int run_static(int argc, char** argv, std::span<const Case> cases);
[[nodiscard]] int run_static(int argc, char** argv, std::span<const Case> cases,
                             const RunHooks& hooks);

// run_static() with every TC() of the program as the table, in name order.
[[nodiscard]] int run_registered(int argc, char** argv);
[[nodiscard]] int run_registered(int argc, char** argv, const RunHooks& hooks);

}  // namespace casework
