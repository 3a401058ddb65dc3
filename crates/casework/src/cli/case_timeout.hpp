// The timeout of each case: the setting CASEWORK_CASE_TIMEOUT, in seconds.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "casework/detail/environment.hpp"

namespace casework::cli {

struct CaseTimeout {
  std::chrono::nanoseconds limit{0};
  std::string seconds;  // the timeout as the setting wrote it, for the case's message
};

// Reads the setting: digits, optionally a point and more digits ("2",
// "0.25"). Absent or zero: no timeout. Anything else (a sign, an exponent,
// more than a billion seconds) is the setting error returned.
[[nodiscard]] std::expected<std::optional<CaseTimeout>, std::string> resolve_case_timeout(
    const Environment& env);

// The same for one value.
[[nodiscard]] std::expected<std::optional<CaseTimeout>, std::string> parse_case_timeout(
    std::string_view value);

}  // namespace casework::cli
