// Regular expressions for matches(), out of line so that no suite reads <regex>.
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
