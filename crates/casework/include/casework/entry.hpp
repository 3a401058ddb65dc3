// run_registered() and run_static(): the process entries of a test executable.
#pragma once

#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "casework/case.hpp"

namespace casework {

namespace detail {

[[nodiscard]] int run_static_table(int argc, char** argv, const Case* cases, std::size_t count);

}  // namespace detail

// Reads the command line and the environment, then prints the help, lists the
// selected cases or runs them. Returns the process exit status, 0 or 101.
// Refuses to start (status 101, an error on standard error) when two
// descriptors share a name or a TC() of the program is missing from `cases`.
// `cases`: any contiguous table of Case (an array, a std::array, a std::span).
template <class Cases>
requires requires(const Cases& cases) {
  { std::size(cases) } -> std::convertible_to<std::size_t>;
} && std::same_as<std::remove_cvref_t<decltype(*std::data(std::declval<const Cases&>()))>, Case>
[[nodiscard]] int run_static(int argc, char** argv, const Cases& cases) {
  return detail::run_static_table(argc, argv, std::data(cases), std::size(cases));
}

// run_static() with every TC() of the program as the table, in name order.
[[nodiscard]] int run_registered(int argc, char** argv);

}  // namespace casework
