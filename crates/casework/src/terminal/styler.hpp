// Styler: how a coloured word reaches the terminal (escape sequences or console attributes).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>

#include "casework/detail/environment.hpp"
#include "model/options.hpp"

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
// The styler for the report on standard output.
// never: no colour.
// always: the terminal's colours (terminal_colours()), else ANSI sequences.
// automatic: the terminal's colours when capture is on, standard output is an
// interactive terminal and NO_COLOR is unset or empty; otherwise, and when the
// terminal has no colours, no colour at all.
// The terminal's colours are looked up at the first coloured word, from `env`,
// which must outlive the styler.
[[nodiscard]] std::unique_ptr<Styler> output_styler(ColorSetting setting, bool capture_on,
                                                    const Environment& env);

}  // namespace casework::report
