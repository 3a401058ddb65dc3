// The start-up check of a case table: names without control characters, unique names, and every
// TC() of the program in it.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "casework/case.hpp"

namespace casework::run {

// Succeeds when no name in `table` holds a control character
// (text::has_control_character()), no two descriptors of `table` share a name
// and every case of `registered` (the program's TC()s) is in `table`: a
// descriptor there has its name and its body. Otherwise the error is the text
// for standard error, one "error: " line per name with a control character,
// per name used more than once and per missing case, each naming the cases'
// source locations as FILE:LINE and the name with its control characters
// escaped (text::console_line()).
[[nodiscard]] std::expected<void, std::string> check_table(std::span<const Case> table,
                                                           std::span<const Case> registered);

}  // namespace casework::run
