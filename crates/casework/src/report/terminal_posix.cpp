/*
 * Answers the terminal questions for POSIX: whether standard output is a tty, and which styler
 * suits it.
 */
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "report/sequence_styler.hpp"
#include "report/styler.hpp"
#include "report/terminal.hpp"
#include "report/terminfo.hpp"

namespace casework::report {

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

std::unique_ptr<Styler> terminal_styler() {
  const char* const term = std::getenv("TERM");
  if (term != nullptr) {
    // An unset TERM, or one that yields no sequences, falls through to ANSI.
    if (auto sequences = terminfo_sequences(term)) return sequence_styler(std::move(*sequences));
  }
  return ansi_styler();
}

}  // namespace casework::report
