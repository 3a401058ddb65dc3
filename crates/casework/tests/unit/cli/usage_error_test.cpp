// Usage errors: the message of each kind of refusal, and which refusal wins.
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "casework/casework.hpp"
#include "invoke.hpp"

namespace usage_errors {
namespace {

using namespace casework::cli;
using casework::FakeEnvironment;
using casework::cli::testing::describe;
using casework::cli::testing::invoke;
using casework::cli::testing::join;

// One refused command line: the words go to invoke, and message is the whole expected text, not a
// part of it. experimental_build comes last with a default, so rows that don't need the setting
// can leave it out.
struct UsageCase {
  std::vector<std::string> words;
  std::string message;
  bool experimental_build = false;  // CASEWORK_EXPERIMENTAL present
};

// Feeds each row through invoke with its own fresh FakeEnvironment, so a setting made for one row
// cannot reach the next. The words, joined, label the row.
void expect_usage_errors(const std::vector<UsageCase>& cases) {
  for (const auto& c : cases) {
    casework::context note(join(c.words));
    FakeEnvironment env;
    if (c.experimental_build) env.set("CASEWORK_EXPERIMENTAL", "1");
    const Invocation result = invoke(c.words, env);
    const auto* error = std::get_if<UsageError>(&result);
    // get_if gives null when the variant holds anything other than a UsageError. This check has to
    // come before error is dereferenced, and its message describes what came back instead.
    casework::check(error != nullptr, "not a usage error but " + describe(result));
    casework::soft::eq(error->message, c.message);
  }
}

// The two prefixes end inside an open parenthesis that each of the three reasons closes.
// kNotNumber + kInvalid, for one, gives "argument for --test-threads must be a number > 0 (error:
// invalid digit found in string)".
const std::string kNotNumber = "argument for --test-threads must be a number > 0 (error: ";
const std::string kSeedNotNumber = "argument for --shuffle-seed must be a number (error: ";
const std::string kEmpty = "cannot parse integer from empty string)";
const std::string kInvalid = "invalid digit found in string)";
const std::string kTooLarge = "number too large to fit in target type)";

// The message names the option without its two leading dashes and without any "=value", so
// "---list" is reported as '-list'. Short options in one word are read letter by letter: in "-qz"
// the q is accepted and the z refused.
TC(unknown_options) {
  // The last rows fix precedence: an unknown option is refused even after --help, ahead of a bad
  // word that follows it, and ahead of a repetition that precedes it.
  expect_usage_errors({
      {{"--bogus"}, "Unrecognized option: 'bogus'"},
      {{"--bogus=1"}, "Unrecognized option: 'bogus'"},
      {{"-z"}, "Unrecognized option: 'z'"},
      {{"-qz"}, "Unrecognized option: 'z'"},
      {{"--z"}, "Unrecognized option: 'z'"},
      {{"--=x"}, "Unrecognized option: ''"},
      {{"---list"}, "Unrecognized option: '-list'"},
      {{"--List"}, "Unrecognized option: 'List'"},
      {{"-H"}, "Unrecognized option: 'H'"},
      {{"-\xc3\xa9"}, "Unrecognized option: '\xc3\xa9'"},  // a two-byte letter stays whole
      {{"-\xff\xfe"}, "Unrecognized option: '\xff'"},      // invalid UTF-8: one byte
      {{"--help", "--bogus"}, "Unrecognized option: 'bogus'"},
      {{"--bogus", "--list=1"}, "Unrecognized option: 'bogus'"},
      {{"--exact", "--exact", "--bogus"}, "Unrecognized option: 'bogus'"},
  });
}

// The option that needs a value is the last thing on the line in each row. For "-qX" that means
// the end of the letter group, with no rest of the word and no next word to take.
TC(missing_arguments) {
  expect_usage_errors({
      {{"--skip"}, "Argument to option 'skip' missing"},
      {{"--test-threads"}, "Argument to option 'test-threads' missing"},
      {{"--logfile"}, "Argument to option 'logfile' missing"},
      {{"--color"}, "Argument to option 'color' missing"},
      {{"--format"}, "Argument to option 'format' missing"},
      {{"--shuffle-seed"}, "Argument to option 'shuffle-seed' missing"},
      {{"-X"}, "Argument to option 'X' missing"},
      {{"--X"}, "Argument to option 'X' missing"},
      {{"-qX"}, "Argument to option 'X' missing"},
      {{"--list", "--skip"}, "Argument to option 'skip' missing"},
  });
}

// An "=" is enough to count as an argument, even with nothing after it. The name is reported as
// typed, so "--q=1" names 'q', whereas a repeated -q is reported as 'quiet'. Of two bad words, the
// first is reported.
TC(flags_with_values) {
  expect_usage_errors({
      {{"--list=1"}, "Option 'list' does not take an argument"},
      {{"--list="}, "Option 'list' does not take an argument"},
      {{"--list=1", "--bogus"}, "Option 'list' does not take an argument"},
      {{"--q=1"}, "Option 'q' does not take an argument"},
      {{"--quiet=1"}, "Option 'quiet' does not take an argument"},
      {{"--h="}, "Option 'h' does not take an argument"},
      {{"--help=yes"}, "Option 'help' does not take an argument"},
      {{"--nocapture=0"}, "Option 'nocapture' does not take an argument"},
  });
}

// Short and long spellings count as the same option, and equal values do not excuse a repetition.
// When two options are repeated, the words' order does not decide: --show-output is doubled first,
// yet 'list' is the one reported.
TC(repeated_options_are_named_by_long_name_in_table_order) {
  expect_usage_errors({
      {{"--exact", "--exact"}, "Option 'exact' given more than once"},
      {{"-h", "--help"}, "Option 'help' given more than once"},
      {{"-hh"}, "Option 'help' given more than once"},
      {{"-q", "--quiet"}, "Option 'quiet' given more than once"},
      {{"--q", "-q"}, "Option 'quiet' given more than once"},
      {{"--color", "auto", "--color", "auto"}, "Option 'color' given more than once"},
      {{"--logfile=a", "--logfile", "a"}, "Option 'logfile' given more than once"},
      {{"-X", "a", "-Xb"}, "Option 'X' given more than once"},
      {{"--nocapture", "--nocapture"}, "Option 'nocapture' given more than once"},
      {{"--show-output", "--show-output", "--list", "--list"},
       "Option 'list' given more than once"},
      {{"--exact", "--exact", "--include-ignored", "--include-ignored"},
       "Option 'include-ignored' given more than once"},
      // Repetition is found only once every word has been read.
      {{"--exact", "--exact", "--list=1"}, "Option 'list' does not take an argument"},
  });
}

// An option that needs a value takes the next word whatever it looks like, so "--test-threads
// --exact" fails as a bad number, not as a missing argument. Zero is refused after parsing, which
// is why "000" gets the same message as "0".
TC(values) {
  // The seed rows need both the build setting and -X experimental, or the gate would refuse them
  // before the number is parsed. 18446744073709551616 is 2^64, one more than a 64-bit unsigned
  // integer can hold.
  expect_usage_errors({
      {{"--test-threads", "--exact"}, kNotNumber + kInvalid},
      {{"--test-threads="}, kNotNumber + kEmpty},
      {{"--test-threads", ""}, kNotNumber + kEmpty},
      {{"--test-threads", "-1"}, kNotNumber + kInvalid},
      {{"--test-threads", "4 "}, kNotNumber + kInvalid},
      {{"--test-threads", "99999999999999999999"}, kNotNumber + kTooLarge},
      {{"--test-threads=0"}, "argument for --test-threads must not be 0"},
      {{"--test-threads", "000"}, "argument for --test-threads must not be 0"},
      {{"--include-ignored", "--ignored"},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--color", "blue"}, "argument for --color must be auto, always, or never (was blue)"},
      {{"--color", "AUTO"}, "argument for --color must be auto, always, or never (was AUTO)"},
      {{"--color="}, "argument for --color must be auto, always, or never (was )"},
      {{"--format", "xml"}, "argument for --format must be pretty, terse, json or junit (was xml)"},
      {{"--format", "Pretty"},
       "argument for --format must be pretty, terse, json or junit (was Pretty)"},
      {{"-X", "experimental", "--shuffle-seed", "x"}, kSeedNotNumber + kInvalid, true},
      {{"-X", "experimental", "--shuffle-seed="}, kSeedNotNumber + kEmpty, true},
      {{"-X", "experimental", "--shuffle-seed", "18446744073709551616"},
       kSeedNotNumber + kTooLarge,
       true},
  });
}

// Starts with a space because it is appended straight after the word flag, option or format.
const std::string kGateTail = " is only accepted on an experimental build, with -X experimental";

// The gate has two halves: the build setting permits -X, and -X experimental permits the gated
// options. Without the setting, -X is refused before its value is examined, so "nope" and
// "experimental" get the same message. With it, the value must match exactly, including letter
// case.
TC(experimental_gate) {
  // A short option takes the rest of its word as its value, so "-X=" passes "=" itself. An ungated
  // "--shuffle-seed x" reports the gate, not the bad number, because the gate is checked first.
  expect_usage_errors({
      {{"-X", "experimental"},
       "the option `X` is only accepted on an experimental build (set CASEWORK_EXPERIMENTAL)"},
      {{"-Xexperimental", "--shuffle"},
       "the option `X` is only accepted on an experimental build (set CASEWORK_EXPERIMENTAL)"},
      {{"-X", "nope"},
       "the option `X` is only accepted on an experimental build (set CASEWORK_EXPERIMENTAL)"},
      {{"-X", "nope"}, "unrecognized value for -X: nope (the only value is experimental)", true},
      {{"-X", "Experimental"},
       "unrecognized value for -X: Experimental (the only value is experimental)",
       true},
      {{"-X="}, "unrecognized value for -X: = (the only value is experimental)", true},
      {{"--force-run-in-process"}, "The \"force-run-in-process\" flag" + kGateTail},
      {{"--exclude-expected-failures"}, "The \"exclude-expected-failures\" flag" + kGateTail},
      {{"--fail-fast"}, "The \"fail-fast\" flag" + kGateTail},
      {{"--report-time"}, "The \"report-time\" flag" + kGateTail},
      {{"--ensure-time"}, "The \"ensure-time\" flag" + kGateTail},
      {{"--shuffle"}, "The \"shuffle\" flag" + kGateTail},
      {{"--shuffle-seed", "1"}, "The \"shuffle-seed\" option" + kGateTail},
      {{"--shuffle-seed", "x"}, "The \"shuffle-seed\" option" + kGateTail},
      {{"--format", "json"}, "The \"json\" format" + kGateTail},
      {{"--format=junit"}, "The \"junit\" format" + kGateTail},
      // The build setting alone allows nothing.
      {{"--fail-fast"}, "The \"fail-fast\" flag" + kGateTail, true},
  });
}

// Each row breaks two rules and puts the one checked later first on the command line, so the
// reported error shows the order of the checks and not the order of the words.
TC(first_failing_step_wins) {
  // Read together, the rows give two chains. Among the gates, --fail-fast is checked before
  // --shuffle, then --shuffle-seed, then the json format. Among the values, the clash of
  // --include-ignored with --ignored comes before --test-threads, then --color, then --format.
  // Moving a check changes which message a user sees.
  expect_usage_errors({
      {{"--fail-fast", "--force-run-in-process"}, "The \"force-run-in-process\" flag" + kGateTail},
      {{"--ensure-time", "--report-time"}, "The \"report-time\" flag" + kGateTail},
      {{"--shuffle", "--fail-fast"}, "The \"fail-fast\" flag" + kGateTail},
      {{"--shuffle-seed", "1", "--shuffle"}, "The \"shuffle\" flag" + kGateTail},
      {{"--format", "json", "--shuffle-seed", "1"}, "The \"shuffle-seed\" option" + kGateTail},
      {{"--test-threads", "0", "--include-ignored", "--ignored"},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--color", "bad", "--test-threads", "0"}, "argument for --test-threads must not be 0"},
      {{"--format", "bad", "--color", "bad"},
       "argument for --color must be auto, always, or never (was bad)"},
      {{"--format", "json", "--color", "bad"},
       "argument for --color must be auto, always, or never (was bad)"},
  });
}

}  // namespace
}  // namespace usage_errors
