// The help text of a test executable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace casework::cli {

// Column at which option descriptions start, and their width.
inline constexpr std::size_t kHelpDescriptionColumn = 24;
inline constexpr std::size_t kHelpDescriptionWidth = 54;

// The whole help for the program named `program`, ending with a line break.
[[nodiscard]] std::string help_text(std::string_view program);

// Sets the words of `text` (separated by any whitespace) into lines of at
// most `width` characters with one blank between words; a longer word stands
// alone on its line. Lines are joined by `separator`.
[[nodiscard]] std::string refold(std::string_view text, std::size_t width,
                                 std::string_view separator);

}  // namespace casework::cli
