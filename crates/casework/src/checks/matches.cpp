// Regular expressions for matches(), out of line so that no suite reads <regex>.
// GCC 12 sees std::function inside <regex> as maybe uninitialised when it
// optimises with the sanitizers on (a false alarm): the warning is off for
// this file only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <string>
#include <string_view>

#include "casework/checks.hpp"

namespace casework::detail {

bool regex_matches(std::string_view text, std::string_view pattern, std::string& problem) {
  try {
    const std::regex expression(pattern.begin(), pattern.end(), std::regex::ECMAScript);
    return std::regex_match(text.begin(), text.end(), expression);
  } catch (const std::regex_error& error) {
    problem = error.what();
    return false;
  }
}

}  // namespace casework::detail

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
