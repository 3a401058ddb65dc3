// Checks for case bodies: eq() and get(); a failed check reports and unwinds the body.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace casework {

// How values appear in failure messages.
[[nodiscard]] std::string render_text(std::string_view text);  // "…" with escapes
[[nodiscard]] std::string render_texts(const std::vector<std::string>& texts);  // ["a", "b"]

template <class T>
[[nodiscard]] std::string render(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return render_text(std::string_view(value));
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return render_texts(value);
  } else {
    return debug_text(value);  // found by argument-dependent lookup
  }
}

namespace detail {
// Writes the failure report to the calling thread's standard error and
// unwinds the case body. Only the harness catches what it throws.
[[noreturn]] void fail_check(std::string message, std::source_location at);
}  // namespace detail

// Stops the body with `message` unless `condition` holds.
inline void check(bool condition, std::string_view message,
                  std::source_location at = std::source_location::current()) {
  if (!condition) detail::fail_check(std::string(message), at);
}

// Equality check: actual on the left, expected on the right.
template <class A, class B>
void eq(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  if (!(actual == expected)) {
    detail::fail_check("assertion `left == right` failed\n  left: " + render(actual) +
                           "\n right: " + render(expected),
                       at);
  }
}

// Takes the value out of `result` into `out`, or stops with
// "<label>: <rendering of the error>".
template <class T, class E>
void get(T& out, std::expected<T, E>&& result, std::string_view label,
         std::source_location at = std::source_location::current()) {
  if (!result) {
    detail::fail_check(std::string(label) + ": " + debug_text(result.error()), at);
  }
  out = std::move(*result);
}

}  // namespace casework
