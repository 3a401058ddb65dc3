// Reading the words of a command line into option occurrences and free arguments.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "cli/option_table.hpp"

namespace casework::cli {

struct CommandLine {
  // How often each option occurred, and the values of those that take one,
  // in command-line order.
  std::array<std::size_t, kOptionCount> count{};
  std::array<std::vector<std::string>, kOptionCount> values;
  std::vector<std::string> free;  // free arguments, in command-line order

  [[nodiscard]] bool given(Opt option) const { return count[static_cast<std::size_t>(option)] > 0; }
  // The value of an option that takes one; call only when given().
  [[nodiscard]] const std::string& value(Opt option) const {
    return values[static_cast<std::size_t>(option)].front();
  }
};

// Reads `words` (the program name excluded). The error is a usage error message:
// the first unknown option, option without its argument or flag with a value,
// else the first option (in table order) that was given more than once.
[[nodiscard]] std::expected<CommandLine, std::string> read_command_line(
    std::span<const std::string> words);

}  // namespace casework::cli
