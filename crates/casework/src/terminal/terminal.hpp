// The platform's view of standard output: whether it is an interactive terminal, and its colours.
#pragma once

#include <memory>

#include "casework/detail/environment.hpp"
#include "terminal/styler.hpp"

namespace casework::report {

// True when standard output is an interactive terminal (a tty on POSIX, a
// console on Windows).
[[nodiscard]] bool stdout_is_terminal();

// The styler that colours standard output the way its terminal does: on POSIX
// the sequences of the terminal description that TERM (read from `env`)
// names; on Windows the console's text attributes. Null when there is no such
// description, when it has no colours, or when standard output is no console.
[[nodiscard]] std::unique_ptr<Styler> terminal_colours(const Environment& env);

}  // namespace casework::report
