/*
 * Formats times as seconds and picks their colour. Both text functions share one formatter and
 * differ only in the number of decimals.
 */
#include "console/time_text.hpp"

#include <array>
#include <charconv>
#include <system_error>

namespace casework::report {
namespace {

// Rounds to `decimals` places: 4,200,000 ns is 0.0042 s and gives "0.004s" with three.
std::string seconds_text(std::chrono::nanoseconds time, int decimals) {
  const double seconds = static_cast<double>(time.count()) / 1e9;
  std::array<char, 400> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                       std::chars_format::fixed, decimals);
  // A failed conversion gives "?s" instead of an error.
  std::string out = ec == std::errc{} ? std::string(buffer.data(), end) : std::string("?");
  out.push_back('s');
  return out;
}

}  // namespace

std::string case_time_text(std::chrono::nanoseconds time) { return seconds_text(time, 3); }

std::string suite_time_text(std::chrono::nanoseconds time) { return seconds_text(time, 2); }

std::optional<Colour> time_colour(const TimeOptions& options, CaseKind kind,
                                  std::chrono::nanoseconds time) {
  const Thresholds& limits = thresholds_for(options, kind);
  // The critical limit is tested first, since a time beyond it usually passes the warn limit too.
  if (time >= limits.critical) return Colour::red;
  if (time >= limits.warn) return Colour::yellow;
  return std::nullopt;
}

}  // namespace casework::report
