// Unsigned decimal numbers as the command line and the settings write them.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace casework::cli {

// Parses `text` as an unsigned decimal number no greater than `max`.
// Digits 0-9 only, after at most one leading '+'; no blanks, no other sign.
// The error is the reason shown to the user:
//   "cannot parse integer from empty string"  (nothing at all)
//   "invalid digit found in string"           (any other character, or '+' alone)
//   "number too large to fit in target type"  (all digits, but more than `max`)
[[nodiscard]] std::expected<std::uint64_t, std::string> parse_unsigned(std::string_view text,
                                                                       std::uint64_t max);

}  // namespace casework::cli
