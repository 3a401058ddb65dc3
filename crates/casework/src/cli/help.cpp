/*
 * Builds the help as one string: a usage line, a row for each listed option of the option table,
 * then a fixed closing text. A row puts the option's names and argument in a left column and its
 * description in a right one, wrapped to a fixed width. The wrapping splits the description into
 * words and sets them anew, so line breaks and runs of blanks in the table's texts do not reach
 * the output.
 */
#include "cli/help.hpp"

#include <vector>

#include "cli/option_table.hpp"
#include "text/utf8.hpp"

namespace casework::cli {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The words are views into `text`, so they may be used only while its characters live.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    // Blanks at the end of the text leave `start` at its end; the test keeps an empty word from
    // being added.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string option_row(const OptionSpec& option) {
  std::string row = "    ";
  if (option.letter != 0) {
    row += '-';
    row += option.letter;
    row += option.long_name.empty() ? " " : ", ";
  } else {
    // As wide as "-x, ", so that long names line up whether or not the option has a letter.
    row += "    ";
  }
  if (!option.long_name.empty()) {
    row += "--";
    row += option.long_name;
    row += ' ';
  }
  row += option.argument;
  const std::string indent(kHelpDescriptionColumn, ' ');
  // A left part of 20 characters gets 4 blanks; one of exactly 24 is followed directly by the
  // description; one of 25 stays whole and the description starts on the next line, indented by
  // 24.
  if (row.size() < kHelpDescriptionColumn) {
    row.resize(kHelpDescriptionColumn, ' ');
  } else if (row.size() > kHelpDescriptionColumn) {
    row += '\n';
    row += indent;
  }
  row += refold(option.description, kHelpDescriptionWidth, "\n" + indent);
  return row;
}

constexpr std::string_view kClosing =
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag or by setting the\n"
    "CASEWORK_NOCAPTURE environment variable to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    TC(name) { ... }\n"
    "        Defines a test case called name; the block is its body. The case\n"
    "        passes when the body returns and fails at its first failed check.\n"
    "    TC(name, casework::benchmark) { ... }\n"
    "        Defines a benchmark instead of a test; it is listed and counted\n"
    "        among the benchmarks.\n"
    "    TC(name, casework::should_fail) { ... }\n"
    "    TC(name, casework::should_fail(\"text\")) { ... }\n"
    "        Defines a test that passes only by failing; with \"text\", only a\n"
    "        failure whose message contains that text counts as a pass.\n"
    "    TC(name, casework::ignore) { ... }\n"
    "    TC(name, casework::ignore(\"reason\")) { ... }\n"
    "        Defines a test that is reported as ignored, with the reason when\n"
    "        one is given, instead of being run. Running with --ignored or\n"
    "        --include-ignored runs the ignored tests.\n";

}  // namespace

std::string refold(std::string_view text, std::size_t width, std::string_view separator) {
  std::string out;
  std::size_t line_width = 0;
  bool line_empty = true;
  for (std::string_view word : words_of(text)) {
    // Counted in characters, not bytes, so that text outside ASCII is not wrapped too early.
    const std::size_t word_width = text::character_count(word);
    // The 1 is the blank before the word: "hello world" needs 5 + 1 + 5 = 11, so it breaks at
    // width 10 and fits at 11. The test for an empty line keeps an overlong word from putting a
    // separator in front of itself.
    if (!line_empty && line_width + 1 + word_width > width) {
      out += separator;
      line_width = 0;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++line_width;
    }
    out += word;
    line_width += word_width;
    line_empty = false;
  }
  return out;
}

std::string help_text(std::string_view program) {
  std::string text = "Usage: ";
  text += program;
  text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  bool first = true;
  for (const OptionSpec& option : kOptions) {
    // Skipped before `first` is cleared, so an unlisted option at the head of the table leaves no
    // blank line above the rows.
    if (!option.listed) continue;
    if (!first) text += '\n';
    first = false;
    text += option_row(option);
  }
  text += "\n\n\n";
  text += kClosing;
  return text;
}

}  // namespace casework::cli
