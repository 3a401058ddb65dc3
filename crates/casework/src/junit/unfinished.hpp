// What the report files say of a run until it has written its own report: it did not finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace casework::report {

// The word of a report that stands in for a run not finished.
inline constexpr std::string_view kUnfinished = "the run did not finish";

// "The run of 3 cases started at 2023-11-14T22:13:20Z and did not finish: ..."
// for a run of `cases` cases that started at `started_at` (Unix time in
// nanoseconds; the time is left out when absent).
[[nodiscard]] std::string unfinished_note(std::size_t cases,
                                          std::optional<std::uint64_t> started_at);

}  // namespace casework::report
