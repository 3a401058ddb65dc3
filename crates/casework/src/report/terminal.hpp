// The platform's view of standard output: whether it is an interactive terminal.
#pragma once

namespace casework::report {

// True when standard output is an interactive terminal (a tty on POSIX, a
// console on Windows).
[[nodiscard]] bool stdout_is_terminal();

}  // namespace casework::report
