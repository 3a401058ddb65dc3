// The colour sequences of a terminal description, read through the system terminfo library.
#pragma once

#include <optional>
#include <string>

#include "terminal/sequence_styler.hpp"

namespace casework::report {

// The sequences that the terminal description `term` gives for the
// foreground colours green, red and yellow (setaf) and for restoring the
// colours (sgr0), padding removed. None when there is no such description or
// it lacks either capability.
[[nodiscard]] std::optional<ColourSequences> terminfo_sequences(const std::string& term);

}  // namespace casework::report
