// Lossy UTF-8: bytes as text, every ill-formed sequence replaced by U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace casework::report {

// The UTF-8 encoding of U+FFFD REPLACEMENT CHARACTER.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// `bytes` with each maximal ill-formed subsequence replaced by one U+FFFD;
// well-formed UTF-8 comes back unchanged.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

}  // namespace casework::report
