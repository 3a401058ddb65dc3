/*
 * Holds the option table and the lookups that turn a written name into an Opt and an Opt back into
 * its row. A row's position is its identity: the finders cast the index of the matching row to
 * Opt, and spec() casts it back to index the same array. Both finders scan from the top and return
 * the first match, or nothing for an unknown name.
 */
#include "cli/option_table.hpp"

namespace casework::cli {

// Rows must follow the order of Opt. A row moved on its own would make lookups yield a
// neighbouring option, and a row left out would still compile, leaving an empty entry at the end.
// Trailing fields not written keep their defaults, listed and not repeatable; skip spells out both
// flags to become repeatable, and nocapture sets the first to false to stay out of the help.
const std::array<OptionSpec, kOptionCount> kOptions = {{
    {0, "include-ignored", "", "Run ignored and not ignored tests"},
    {0, "ignored", "", "Run only ignored tests"},
    {0, "force-run-in-process", "",
     "Force tests to run inside this process, as in builds where a failing test ends the whole "
     "process"},
    {0, "exclude-expected-failures", "", "Exclude tests that are expected to fail"},
    {0, "test", "", "Run tests and not benchmarks"},
    {0, "bench", "", "Run benchmarks instead of tests"},
    {0, "list", "", "List all tests and benchmarks"},
    {0, "fail-fast", "", "Don't start new tests after the first failure"},
    {'h', "help", "", "Display this message"},
    {0, "logfile", "PATH", "Write logs to the specified file (deprecated)"},
    {0, "no-capture", "", "don't capture stdout/stderr of each task, allow printing directly"},
    {0, "test-threads", "n_threads", "Number of threads used for running tests in parallel"},
    {0, "skip", "FILTER",
     "Skip tests whose names contain FILTER (this flag can be used multiple times)", true, true},
    {'q', "quiet", "",
     "Display one character per test instead of one line. Alias to --format=terse"},
    {0, "exact", "", "Exactly match filters rather than by substring"},
    {0, "color", "auto|always|never",
     "Configure coloring of output:\n"
     "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
     "always = always colorize output;\n"
     "never  = never colorize output;"},
    {0, "format", "pretty|terse|json|junit",
     "Configure formatting of output:\n"
     "pretty = Print verbose output;\n"
     "terse  = Display one character per test;\n"
     "json   = Output a json document;\n"
     "junit  = Output a JUnit document"},
    {0, "show-output", "", "Show captured stdout of successful tests"},
    {'X', "", "experimental",
     "Enable experimental options: experimental = allow the use of experimental features"},
    {0, "report-time", "",
     "Show execution time of each test. The warn and critical thresholds that colour the times "
     "come from CASEWORK_TIME_UNIT, CASEWORK_TIME_INTEGRATION and CASEWORK_TIME_EXAMPLE, each "
     "written as WARN,CRITICAL in milliseconds: 500,2000 warns at 0.5 s and is critical at 2 s. "
     "Not available for --format=terse"},
    {0, "ensure-time", "",
     "Treat excess of the test execution time limit as error. The thresholds come from the same "
     "three settings as for --report-time; the critical time is the limit a test must not "
     "exceed."},
    {0, "shuffle", "", "Run tests in random order"},
    {0, "shuffle-seed", "SEED",
     "Run tests in random order; seed the random number generator with SEED"},
    {0, "nocapture", "", "Deprecated, use `--no-capture`", false},
}};

// Indexes without a range check, so `option` must be a real option; Opt::count_ would read past
// the end.
const OptionSpec& spec(Opt option) { return kOptions[static_cast<std::size_t>(option)]; }

std::optional<Opt> find_by_long_name(std::string_view name) {
  // A single character is looked up among the letters alone, so "h" gives help, and a long name of
  // one character in the table would not be found.
  if (name.size() == 1) return find_by_letter(name);
  // The experimental row has an empty long name, so without this test an empty name would match
  // it.
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    if (kOptions[i].long_name == name) return static_cast<Opt>(i);
  }
  return std::nullopt;
}

std::optional<Opt> find_by_letter(std::string_view letter) {
  if (letter.size() != 1) return std::nullopt;
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    // A letter of 0 marks a row without one; without the first test, a word made of a single NUL
    // character would match the first such row.
    if (kOptions[i].letter != 0 && kOptions[i].letter == letter.front()) return static_cast<Opt>(i);
  }
  return std::nullopt;
}

}  // namespace casework::cli
