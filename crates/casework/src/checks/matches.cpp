// Regular expressions for matches(), out of line so that no suite reads <regex>.
// GCC 12 sees std::function inside <regex> as maybe uninitialised when it
// optimises with the sanitizers on (a false alarm): the warning is off for
// this file only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <locale>
#include <regex>
#include <string>
#include <string_view>

#include "casework/checks.hpp"

namespace casework::detail {
namespace {

// The character class of a locale keeps what narrow() gives for each character
// the first time it is asked, writing it into a table that every thread of the
// program shares: cases that compile patterns at the same time would write it
// at once. Filling it once, before any pattern is compiled, leaves them only
// reading it.
void fill_narrow_table(const std::locale& locale) {
  const auto& characters = std::use_facet<std::ctype<char>>(locale);
  for (int c = 0; c < 256; ++c) (void)characters.narrow(static_cast<char>(c), '\0');
}

}  // namespace

bool regex_matches(std::string_view text, std::string_view pattern, std::string& problem) {
  static const bool filled = (fill_narrow_table(std::locale()), true);
  (void)filled;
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
