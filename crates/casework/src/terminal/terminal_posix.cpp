/*
 * Checks standard output with isatty() and builds a sequence styler from the terminal description
 * TERM names, returning null when a step finds nothing, so TerminalStyler paints with its
 * fallback.
 */
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/sequence_styler.hpp"
#include "terminal/styler.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminfo.hpp"

namespace casework::report {
namespace {

constexpr std::string_view kTermSetting = "TERM";

}  // namespace

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

std::unique_ptr<Styler> terminal_colours(const Environment& env) {
  const std::optional<std::string> term = env.get(kTermSetting);
  // Only an unset TERM stops here; an empty one goes on to terminfo_sequences(), which gives none
  // for it.
  if (!term) return nullptr;
  std::optional<ColourSequences> sequences = terminfo_sequences(*term);
  if (!sequences) return nullptr;
  return sequence_styler(std::move(*sequences));
}

}  // namespace casework::report
