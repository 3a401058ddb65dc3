// A styler that brackets each coloured word with escape sequences.
#pragma once

#include <memory>
#include <string>

#include "terminal/styler.hpp"

namespace casework::report {

// The sequence that switches the foreground to each colour, and the one that
// restores the terminal's colours.
struct ColourSequences {
  std::string green;
  std::string red;
  std::string yellow;
  std::string reset;
};

// The standard ANSI sequences: ESC [ 3N m for the colour, ESC [ 0 m to reset.
[[nodiscard]] ColourSequences ansi_sequences();

// Writes the colour's sequence, the word and the reset sequence.
[[nodiscard]] std::unique_ptr<Styler> sequence_styler(ColourSequences sequences);

}  // namespace casework::report
