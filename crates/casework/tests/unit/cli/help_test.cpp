// The help text: the whole of it, its line widths, and the refolding of words into lines.
#include "cli/help.hpp"

#include <sstream>
#include <string>

#include "casework/casework.hpp"

namespace help {
namespace {

using namespace casework::cli;

// The whole help for the program name "prog".
constexpr const char* kHelp =
    "Usage: prog [OPTIONS] [FILTERS...]\n"
    "\n"
    "Options:\n"
    "        --include-ignored \n"
    "                        Run ignored and not ignored tests\n"
    "        --ignored       Run only ignored tests\n"
    "        --force-run-in-process \n"
    "                        Force tests to run inside this process, as in builds\n"
    "                        where a failing test ends the whole process\n"
    "        --exclude-expected-failures \n"
    "                        Exclude tests that are expected to fail\n"
    "        --test          Run tests and not benchmarks\n"
    "        --bench         Run benchmarks instead of tests\n"
    "        --list          List all tests and benchmarks\n"
    "        --fail-fast     Don't start new tests after the first failure\n"
    "    -h, --help          Display this message\n"
    "        --logfile PATH  Write logs to the specified file (deprecated)\n"
    "        --no-capture    don't capture stdout/stderr of each task, allow\n"
    "                        printing directly\n"
    "        --test-threads n_threads\n"
    "                        Number of threads used for running tests in parallel\n"
    "        --skip FILTER   Skip tests whose names contain FILTER (this flag can\n"
    "                        be used multiple times)\n"
    "    -q, --quiet         Display one character per test instead of one line.\n"
    "                        Alias to --format=terse\n"
    "        --exact         Exactly match filters rather than by substring\n"
    "        --color auto|always|never\n"
    "                        Configure coloring of output: auto = colorize if\n"
    "                        stdout is a tty and tests are run on serially\n"
    "                        (default); always = always colorize output; never =\n"
    "                        never colorize output;\n"
    "        --format pretty|terse|json|junit\n"
    "                        Configure formatting of output: pretty = Print verbose\n"
    "                        output; terse = Display one character per test; json =\n"
    "                        Output a json document; junit = Output a JUnit\n"
    "                        document\n"
    "        --show-output   Show captured stdout of successful tests\n"
    "    -X experimental     Enable experimental options: experimental = allow the\n"
    "                        use of experimental features\n"
    "        --report-time   Show execution time of each test. The warn and\n"
    "                        critical thresholds that colour the times come from\n"
    "                        CASEWORK_TIME_UNIT, CASEWORK_TIME_INTEGRATION and\n"
    "                        CASEWORK_TIME_EXAMPLE, each written as WARN,CRITICAL\n"
    "                        in milliseconds: 500,2000 warns at 0.5 s and is\n"
    "                        critical at 2 s. Not available for --format=terse\n"
    "        --ensure-time   Treat excess of the test execution time limit as\n"
    "                        error. The thresholds come from the same three\n"
    "                        settings as for --report-time; the critical time is\n"
    "                        the limit a test must not exceed.\n"
    "        --shuffle       Run tests in random order\n"
    "        --shuffle-seed SEED\n"
    "                        Run tests in random order; seed the random number\n"
    "                        generator with SEED\n"
    "\n"
    "\n"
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

TC(whole_text) { casework::soft::eq(help_text("prog"), kHelp); }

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
