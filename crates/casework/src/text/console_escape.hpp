// What the harness shows of texts it did not write (names, messages, captured output) on a
// console: every control character escaped, so that a terminal acts on none of them.
#pragma once

#include <string>
#include <string_view>

namespace casework::text {

// Whether `text`, read as UTF-8, holds a control character (see
// is_control_character()); an ill-formed part counts as none.
[[nodiscard]] bool has_control_character(std::string_view text);

// `text` (lossy UTF-8) as one line of a console: each control character
// written as a check value writes it ("\\n", "\\t", "\\r", "\\0", "\\u{1b}"),
// everything else (the backslash and quotes too) as it is.
[[nodiscard]] std::string console_line(std::string_view text);

// As console_line(), but line breaks and tabs stay as they are: for captured
// output and failure reports, which stand on lines of their own.
[[nodiscard]] std::string console_lines(std::string_view text);

}  // namespace casework::text
