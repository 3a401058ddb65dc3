// Text rules of the ingest: Unicode White_Space trim and blank test, ASCII lowercase, host marker.
#pragma once

#include <string>
#include <string_view>

namespace service::sync::github_ingest {

// The GitHub web host name followed by "/"; a profile URL is a text that contains it once
// lowercased.
inline constexpr std::string_view kGithubHostMarker = "github.com/";

// Removes the characters with the Unicode White_Space property (U+0009..U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) from both ends.
// The text is read as UTF-8 at its ends: only a whole, well-formed encoding of one of these
// characters is removed, so a multi-byte character is never split and a malformed byte is not
// white space and stays. Nothing inside the text changes. The result views into `text`.
[[nodiscard]] std::string_view trim(std::string_view text) noexcept;

// True when the text is empty after trim.
[[nodiscard]] bool is_blank(std::string_view text) noexcept;

// A copy of the text in which the capitals A to Z are replaced by a to z; every other byte,
// non-ASCII letters included, stays as it is.
[[nodiscard]] std::string ascii_lowercase(std::string_view text);

}  // namespace service::sync::github_ingest
