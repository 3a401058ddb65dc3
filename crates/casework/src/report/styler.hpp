// Styler: how a coloured word reaches the terminal (escape sequences or console attributes).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>

#include "casework/options.hpp"

namespace casework::report {

enum class Colour : std::uint8_t { green, red, yellow };

class Styler {
 public:
  virtual ~Styler() = default;
  // Writes `word` to `out` in `colour` (or plain, for a styler without colour).
  virtual void paint(std::ostream& out, std::string_view word, Colour colour) const = 0;
};

// No colour at all.
[[nodiscard]] std::unique_ptr<Styler> plain_styler();
// The standard ANSI sequences.
[[nodiscard]] std::unique_ptr<Styler> ansi_styler();
// Whether colour is on: always; or automatic with capture on and standard
// output an interactive terminal.
[[nodiscard]] bool colour_enabled(ColorSetting setting, bool capture_on);
// The styler for standard output when colour is on: the terminal
// description that TERM names (POSIX) or the console's text attributes
// (Windows), falling back to ANSI sequences.
[[nodiscard]] std::unique_ptr<Styler> terminal_styler();

}  // namespace casework::report
