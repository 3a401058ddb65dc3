// The timeout of each case: parsing CASEWORK_CASE_TIMEOUT.
#include "cli/case_timeout.hpp"

#include <cstdint>

#include "cli/settings.hpp"

namespace casework::cli {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::expected<std::optional<CaseTimeout>, std::string> parse_case_timeout(std::string_view value) {
  const auto refused = [&] {
    return std::unexpected(std::string(kCaseTimeoutSetting) + " is `" + std::string(value) +
                           "`, should be a number of seconds.");
  };
  const std::size_t point = value.find('.');
  const std::string_view whole = value.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : value.substr(point + 1);
  // Refuses "" and ".5" for their empty whole part and "2." for a point with nothing after it. "2"
  // passes, because without a point an empty fraction is expected.
  if (whole.empty() || (point != std::string_view::npos && fraction.empty())) return refused();
  std::int64_t seconds = 0;
  for (const char c : whole) {
    if (!is_digit(c)) return refused();
    seconds = seconds * 10 + (c - '0');
    // Checked after each digit, so neither the next multiplication nor the later conversion to
    // nanoseconds can overflow, however many digits the value has.
    if (seconds > 1'000'000'000) return refused();
  }
  std::int64_t nanos = 0;
  std::int64_t scale = 100'000'000;
  for (const char c : fraction) {
    if (!is_digit(c)) return refused();
    // "0.25" adds 2 * 100'000'000 and 5 * 10'000'000, giving 250'000'000. After nine digits the
    // scale is 0: further ones must still be digits but add nothing.
    nanos += (c - '0') * scale;
    scale /= 10;
  }
  const std::chrono::nanoseconds limit =
      std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos);
  if (limit.count() == 0) return std::optional<CaseTimeout>();
  return std::optional<CaseTimeout>(CaseTimeout{limit, std::string(value)});
}

std::expected<std::optional<CaseTimeout>, std::string> resolve_case_timeout(
    const Environment& env) {
  const auto value = env.get(kCaseTimeoutSetting);
  if (!value) return std::optional<CaseTimeout>();
  return parse_case_timeout(*value);
}

}  // namespace casework::cli
