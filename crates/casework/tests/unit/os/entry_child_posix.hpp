// entry_child_status(): runs the program of the os room's process-entry tests and gives how it
// ended.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "support/child_program.hpp"

namespace casework::os {

// Runs casework_os_entry_child (entry_child_posix.cpp) with `args`, with no
// signal blocked, as a process started afresh; its exit status (the bits of
// what it found, 0: nothing), -N when signal N ended it, -1000 when it could
// not be run or waited for.
inline int entry_child_status(std::initializer_list<const char*> args) {
  const testing::ProgramRun run =
      testing::run_program(testing::beside_this_program(CASEWORK_OS_ENTRY_CHILD),
                           std::vector<std::string>(args.begin(), args.end()));
  if (!run.problem.empty()) return -1000;
  if (run.signal != 0) return -run.signal;
  return run.status >= 0 ? run.status : -1000;
}

}  // namespace casework::os
