// Times as the console reports write them, and the colour a case's time earns.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "casework/case.hpp"
#include "model/options.hpp"
#include "terminal/styler.hpp"

namespace casework::report {

// A case's execution time: seconds with three decimals and "s" ("0.004s").
[[nodiscard]] std::string case_time_text(std::chrono::nanoseconds time);

// The suite time: seconds with two decimals and "s" ("0.01s").
[[nodiscard]] std::string suite_time_text(std::chrono::nanoseconds time);

// Red when `time` reached the critical time of `kind`, yellow when it reached
// the warn time only, none below that.
[[nodiscard]] std::optional<Colour> time_colour(const TimeOptions& options, CaseKind kind,
                                                std::chrono::nanoseconds time);

}  // namespace casework::report
