/*
 * Checks the text in one pass and computes its value in a second, so a bad character is reported
 * as such even when the digits before it already exceed the maximum.
 */
#include "cli/number.hpp"

#include <algorithm>

namespace casework::cli {

std::expected<std::uint64_t, std::string> parse_unsigned(std::string_view text, std::uint64_t max) {
  if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  const bool all_digits =
      !digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
  if (!all_digits) return std::unexpected(std::string("invalid digit found in string"));
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests value * 10 + digit against max without computing it, so nothing wraps: with max 255
    // and value 25, digit 5 passes (250 / 10 = 25) and digit 6 fails (249 / 10 = 24).
    if (digit > max || value > (max - digit) / 10) {
      return std::unexpected(std::string("number too large to fit in target type"));
    }
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace casework::cli
