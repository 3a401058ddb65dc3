// run_registered() and run_static(): the process entries of a test executable.
#pragma once

#include <span>

#include "casework/case.hpp"

namespace casework {

// Reads the command line and the environment, then prints the help, lists the
// selected cases or runs them. Returns the process exit status, 0 or 101.
// Refuses to start (status 101, an error on standard error) when two
// descriptors share a name or a TC() of the program is missing from `cases`.
[[nodiscard]] int run_static(int argc, char** argv, std::span<const Case> cases);

// run_static() with every TC() of the program as the table, in name order.
[[nodiscard]] int run_registered(int argc, char** argv);

}  // namespace casework
