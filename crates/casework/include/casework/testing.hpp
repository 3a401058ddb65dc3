// testing.hpp: for tests that run cases with a clock, environment or table of their own (RunHooks).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>

#include "casework/case.hpp"
#include "casework/casework.hpp"
#include "casework/detail/clock.hpp"
#include "casework/detail/environment.hpp"
#include "casework/entry.hpp"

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
  std::optional<std::chrono::nanoseconds> give_up_after_crash;
  // For tests of a system that is out of threads: asked before each case
  // thread is started; true: the system is taken to refuse it at its thread
  // limit, and the case runs on the main thread. Empty: threads start as the
  // system allows.
  std::function<bool()> refuse_thread;
};

// run_static() and run_registered() (entry.hpp) with the parts of the world a
// test controls.
[[nodiscard]] int run_static(int argc, char** argv, std::span<const Case> cases,
                             const RunHooks& hooks);

[[nodiscard]] int run_registered(int argc, char** argv, const RunHooks& hooks);

}  // namespace casework
