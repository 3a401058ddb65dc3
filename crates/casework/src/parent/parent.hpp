// The supervising parent over an injected ChildProcesses: the run goes on in a child, and every way
// that child can end gives a complete report.
#pragma once

#include <string>
#include <variant>

#include "parent/child_processes.hpp"
#include "parent/supervisor.hpp"

namespace casework::parent {

// The child wrote every report and ended the invocation with `status`, and
// the parent ended with it (ChildProcesses::end_with_child()), saying `note`
// (a stop signal that came during the child's teardown).
struct ChildDone {
  int status = 0;
  std::string note;
};

// In each child (as many as the run needs): its part; in the parent: how the
// run ends.
using ParentRole = std::variant<ChildPart, ParentEnd, ChildDone>;

// Supervises the run of `run` over `processes`.
[[nodiscard]] ParentRole run_parent(const Supervision& run, ChildProcesses& processes);

}  // namespace casework::parent
