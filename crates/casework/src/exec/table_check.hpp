// The start-up check of a case table: unique names, and every TC() of the program in it.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "casework/case.hpp"

namespace casework::exec {

// Succeeds when no two descriptors of `table` share a name and every case of
// `registered` (the program's TC()s) is in `table`: a descriptor there has its
// name and its body. Otherwise the error is the text for standard error, one
// "error: " line per name used more than once and per missing case, each
// naming the cases' source locations as FILE:LINE.
[[nodiscard]] std::expected<void, std::string> check_table(std::span<const Case> table,
                                                           std::span<const Case> registered);

}  // namespace casework::exec
