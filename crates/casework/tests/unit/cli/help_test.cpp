// The help text: its line widths and the refolding of words into lines. The whole text is the
// golden file help.out, which the end-to-end tests compare with what --help prints.
#include "cli/help.hpp"

#include <sstream>
#include <string>

#include "casework/casework.hpp"

namespace help {
namespace {

using namespace casework::cli;

TC(lines_fit_except_single_long_words) {
  std::istringstream lines(help_text("prog"));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    if (line.size() <= kHelpDescriptionColumn + kHelpDescriptionWidth) continue;
    casework::context note(line);
    const std::string word = line.substr(line.find_first_not_of(' '));
    casework::soft::eq(word.find(' '), std::string::npos);
  }
  casework::soft::gt(count, 60);
}

TC(old_capture_spelling_is_never_listed) {
  casework::soft::eq(help_text("prog").find("--nocapture"), std::string::npos);
}

TC(refold_words_are_set_into_lines_whatever_whitespace_separates_them) {
  casework::soft::eq(refold("", 10, "|"), "");
  casework::soft::eq(refold(" \t\n ", 10, "|"), "");
  casework::soft::eq(refold("  one\ttwo\r\nthree   four\n", 9, "|"), "one two|three|four");
  // A line may be exactly the width; a longer word stands alone.
  casework::soft::eq(refold("abcd efgh ij", 9, "|"), "abcd efgh|ij");
  casework::soft::eq(refold("a abcdefghijk b", 5, "|"), "a|abcdefghijk|b");
  casework::soft::eq(refold("abcdefghijk", 5, "|"), "abcdefghijk");
  // Width counts characters, not bytes.
  casework::soft::eq(refold("\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9", 5, "|"),
                     "\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9");
}

}  // namespace
}  // namespace help
