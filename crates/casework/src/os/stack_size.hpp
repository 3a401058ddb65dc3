// The stack size of case threads, from the case-stack setting.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace casework::os {

inline constexpr std::string_view case_stack_setting = "CASEWORK_CASE_STACK";
inline constexpr std::size_t default_case_stack = 2 * 1024 * 1024;

// A whole number of bytes; absent, or anything that is not a whole number
// (signs, blanks and overflow included), gives the default.
[[nodiscard]] std::size_t case_stack_size(const std::optional<std::string>& setting);

}  // namespace casework::os
