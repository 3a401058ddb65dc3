// The stack size of case threads, from the case-stack setting, and its minimum.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace casework::os {

inline constexpr std::string_view kCaseStackSetting = "CASEWORK_CASE_STACK";
inline constexpr std::size_t kDefaultCaseStack = 2 * 1024 * 1024;
// The least a case thread gets, whatever the setting says: room for the
// harness's own part of a failure report (capturing the stack, which on first
// use may load the unwinder) on top of a small case body. Naming the frames
// runs on a thread of its own.
inline constexpr std::size_t kMinimumCaseStack = 64 * 1024;

// A whole number of bytes, raised to kMinimumCaseStack; absent, or anything
// that is not a whole number (signs, blanks and overflow included), gives the
// default.
[[nodiscard]] std::size_t case_stack_size(const std::optional<std::string>& setting);

}  // namespace casework::os
