// Resolution of an invocation: the grammar of the words, the experimental gate, and the
// settings read, their values and their errors.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "casework/casework.hpp"
#include "invoke.hpp"
#include "recording_environment.hpp"

namespace resolution {
namespace {

using namespace casework::cli;
using casework::ColorSetting;
using casework::Environment;
using casework::FakeEnvironment;
using casework::Format;
using casework::IgnoredMode;
using casework::RunOptions;
using casework::cli::testing::describe;
using casework::cli::testing::invoke;
using casework::cli::testing::join;
using casework::cli::testing::RecordingEnvironment;
using std::chrono::milliseconds;
using Values = std::map<std::string, std::string, std::less<>>;

// Runs the parser on word lists with made-up settings and compares the options, the errors or the
// settings that were read. Cases that expect success go through resolve, which reports any other
// outcome and then hands back default options; cases that expect help or an error call invoke and
// look into the variant. The experimental gate has two halves: experimental_build supplies the
// setting and allowed supplies the words. Where the order of reads matters, a RecordingEnvironment
// takes the place of the FakeEnvironment.
RunOptions resolve(const std::vector<std::string>& words, const Environment& env) {
  const Invocation result = invoke(words, env);
  const auto* resolved = std::get_if<Resolved>(&result);
  // A soft check, so the case goes on after a failure; that is why the return below must cope with
  // a null pointer.
  casework::soft::check(resolved != nullptr, join(words) + ": " + describe(result));
  return resolved ? resolved->options : RunOptions{};
}
// Without settings the experimental gate stays closed, so this form suits the ordinary options
// only.
RunOptions resolve(const std::vector<std::string>& words) {
  return resolve(words, FakeEnvironment{});
}

// Adds the build setting to the given values, replacing one of the same name. The empty value is
// enough, because the gate asks only whether the setting exists.
FakeEnvironment experimental_build(Values values = {}) {
  values["CASEWORK_EXPERIMENTAL"] = "";
  return FakeEnvironment(std::move(values));
}
const std::vector<std::string> kAllow = {"-X", "experimental"};
// The two words go in front, so that a "--" or an option waiting for a value in the given words
// cannot swallow them.
std::vector<std::string> allowed(std::vector<std::string> words) {
  words.insert(words.begin(), kAllow.begin(), kAllow.end());
  return words;
}

// Covers the options one by one, so that a changed default shows up by name. An empty optional
// means that nothing was asked for, which differs from an explicit value such as an empty log file
// name.
TC(no_arguments_give_the_defaults) {
  const RunOptions o = resolve({});
  casework::soft::eq(o.list, false);
  casework::soft::size_is(o.filters, 0);
  casework::soft::eq(o.exact, false);
  casework::soft::size_is(o.skip, 0);
  casework::soft::eq(o.ignored, IgnoredMode::skip_ignored);
  casework::soft::eq(o.run_tests, true);
  casework::soft::eq(o.run_benchmarks, false);
  casework::soft::eq(o.logfile, std::nullopt);
  casework::soft::eq(o.nocapture, false);
  casework::soft::eq(o.color, ColorSetting::automatic);
  casework::soft::eq(o.format, Format::pretty);
  casework::soft::eq(o.show_output, false);
  casework::soft::eq(o.test_threads, std::nullopt);
  casework::soft::eq(o.allow_experimental, false);
  casework::soft::eq(o.force_run_in_process, false);
  casework::soft::eq(o.exclude_expected_failures, false);
  casework::soft::eq(o.fail_fast, false);
  casework::soft::eq(o.time_options, std::nullopt);
  casework::soft::eq(o.shuffle, false);
  casework::soft::eq(o.shuffle_seed, std::nullopt);
}

// Calls parse_invocation directly, because invoke would put the program name in front. Here even
// that word is missing, and the parser must not read a first word that is not there.
TC(empty_command_line_still_resolves) {
  const std::vector<std::string> none;
  const Invocation result = parse_invocation(none, FakeEnvironment{});
  casework::soft::check(std::holds_alternative<Resolved>(result), describe(result));
}

namespace grammar {
namespace {

TC(free_arguments_and_the_end_of_options) {
  // Options may stand between filters, and the filters keep their order on the command line.
  casework::soft::eq(resolve({"b", "--exact", "a"}).filters, std::vector<std::string>{"b", "a"});
  casework::soft::eq(resolve({"-"}).filters, std::vector<std::string>{"-"});
  casework::soft::eq(resolve({""}).filters, std::vector<std::string>{""});
  // The first "--" ends the options and is dropped. All later words are filters, including a
  // second "--".
  const RunOptions ended = resolve({"--", "--list", "-h", "--"});
  casework::soft::eq(ended.list, false);
  casework::soft::eq(ended.filters, std::vector<std::string>{"--list", "-h", "--"});
}

// The setting TESTBRIDGE_TEST_ONLY acts as one filter when the words give none. Its value is not
// split: "a b" stays a single filter.
TC(the_engines_filter_stands_in_for_a_missing_command_line_filter) {
  struct FilterCase {
    std::vector<std::string> words;
    std::optional<std::string> engine_filter;
    std::vector<std::string> filters;
  };
  const FilterCase cases[] = {
      {{}, "mapping", {"mapping"}},
      {{"--exact"}, "a b", {"a b"}},
      {{"--list"}, "x", {"x"}},
      // The command line's filters win; the setting adds nothing to them.
      {{"given"}, "mapping", {"given"}},
      {{"--", "--list"}, "mapping", {"--list"}},
      // Empty or absent: no filter at all.
      {{}, "", {}},
      {{}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    casework::context note(join(c.words) + " / " + c.engine_filter.value_or("(absent)"));
    Values values;
    // Set only when the case has a value, so that an absent setting and an empty one are really
    // two different inputs.
    if (c.engine_filter) values["TESTBRIDGE_TEST_ONLY"] = *c.engine_filter;
    casework::soft::eq(resolve(c.words, FakeEnvironment(values)).filters, c.filters);
  }
}

TC(values_are_taken_whatever_they_look_like) {
  // An option that needs a value takes the next word even if it looks like an option. So --skip
  // consumes --list, --logfile consumes -h, and neither a listing nor the help results.
  const RunOptions o = resolve({"--skip", "--list", "--skip=--exact", "--logfile", "-h"});
  casework::soft::eq(o.skip, std::vector<std::string>{"--list", "--exact"});
  casework::soft::eq(o.list, false);
  casework::soft::eq(o.exact, false);
  casework::soft::eq(o.logfile, "-h");
  // An empty inline value is a value: the log file is an empty string here, not an absent one.
  casework::soft::eq(resolve({"--logfile="}).logfile, "");
  // Only the first equals sign separates the name from the value.
  casework::soft::eq(resolve({"--logfile=a=b"}).logfile, "a=b");
  casework::soft::eq(resolve({"--test-threads", "7"}).test_threads, 7u);
  casework::soft::eq(resolve({"--test-threads=+7"}).test_threads, 7u);
}

TC(clusters_and_one_letter_long_names) {
  // -qh is -q and -h: the help.
  casework::soft::eq(describe(invoke({"-qh"})), "help");
  // A one-letter name works after two dashes as well as after one.
  casework::soft::eq(describe(invoke({"--h"})), "help");
  casework::soft::eq(resolve({"--q"}).format, Format::terse);
  casework::soft::eq(resolve({"-q"}).format, Format::terse);
  casework::soft::eq(resolve({"--quiet"}).format, Format::terse);
  // A letter with an argument takes the rest of the word, or the next word.
  const RunOptions rest = resolve({"-qXexperimental", "--shuffle"}, experimental_build());
  // In -qXexperimental the q is a flag and X takes the rest of the word as its value. Where X ends
  // the cluster, as in the next check, the value is the following word.
  casework::soft::eq(rest.format, Format::terse);
  casework::soft::eq(rest.shuffle, true);
  casework::soft::eq(
      resolve({"-qX", "experimental", "--fail-fast"}, experimental_build()).fail_fast, true);
  casework::soft::eq(resolve({"--X=experimental", "--fail-fast"}, experimental_build()).fail_fast,
                     true);
}

TC(skip_may_repeat) {
  // Order and duplicates are kept. Flags differ: a second -q is refused as given more than once.
  casework::soft::eq(resolve({"--skip", "a", "--skip", "b", "--skip=a"}).skip,
                     std::vector<std::string>{"a", "b", "a"});
}

}  // namespace
}  // namespace grammar

TC(help_comes_first) {
  // Values that would fail later are never examined.
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"--help", "--color", "purple"},
           {"--test-threads", "0", "-h"},
           {"-h", "--include-ignored", "--ignored", "--format", "json", "-X", "no"},
           {"--report-time", "--help"}}) {
    // The bad time setting would give an error if it were read, which the vector with
    // --report-time could otherwise reach.
    RecordingEnvironment env(Values{{"CASEWORK_TIME_UNIT", "bad"}});
    const Invocation result = invoke(words, env);
    const auto* help = std::get_if<ShowHelp>(&result);
    casework::check(help != nullptr, join(words) + ": " + describe(result));
    casework::soft::eq(help->text, help_text("prog"));
    // An empty list shows that the help is decided before any setting is looked at.
    casework::soft::size_is(env.reads(), 0);
  }
}

// The first word is used as given, with its path, in the usage line.
TC(help_names_the_program) {
  const std::vector<std::string> words = {"./bin/suite", "--help"};
  const Invocation result = parse_invocation(words, FakeEnvironment{});
  casework::check(std::holds_alternative<ShowHelp>(result), describe(result));
  casework::soft::eq(std::get<ShowHelp>(result).text, help_text("./bin/suite"));
  casework::soft::starts_with(std::get<ShowHelp>(result).text,
                              "Usage: ./bin/suite [OPTIONS] [FILTERS...]\n\nOptions:\n");
}

TC(plain_flags) {
  const RunOptions o = resolve({"--list", "--exact", "--show-output", "--logfile", "out.log",
                                "--color", "never", "--include-ignored"});
  casework::soft::eq(o.list, true);
  casework::soft::eq(o.exact, true);
  casework::soft::eq(o.show_output, true);
  casework::soft::eq(o.logfile, "out.log");
  casework::soft::eq(o.color, ColorSetting::never);
  casework::soft::eq(o.ignored, IgnoredMode::include_ignored);
  // Alone, --ignored selects only ignored cases. It cannot be combined with --include-ignored,
  // which is why it is resolved in a call of its own.
  casework::soft::eq(resolve({"--ignored"}).ignored, IgnoredMode::only_ignored);
  casework::soft::eq(resolve({"--color=always"}).color, ColorSetting::always);
  casework::soft::eq(resolve({"--color=auto"}).color, ColorSetting::automatic);
}

// Tests run unless --bench is given alone. Naming both kinds runs both, and --test alone equals
// the default.
TC(bench_and_test) {
  const RunOptions bench = resolve({"--bench"});
  casework::soft::eq(bench.run_tests, false);
  casework::soft::eq(bench.run_benchmarks, true);
  const RunOptions both = resolve({"--test", "--bench"});
  casework::soft::eq(both.run_tests, true);
  casework::soft::eq(both.run_benchmarks, true);
  const RunOptions test = resolve({"--test"});
  casework::soft::eq(test.run_tests, true);
  casework::soft::eq(test.run_benchmarks, false);
}

TC(formats) {
  // An explicit --format wins over -q, so this is pretty and not terse.
  casework::soft::eq(resolve({"-q", "--format", "pretty"}).format, Format::pretty);
  casework::soft::eq(resolve({"--format=terse"}).format, Format::terse);
  casework::soft::eq(resolve(allowed({"--format", "json"}), experimental_build()).format,
                     Format::json);
  casework::soft::eq(resolve(allowed({"-q", "--format", "junit"}), experimental_build()).format,
                     Format::junit);
}

namespace experimental_gate {
namespace {

TC(every_experimental_option_is_accepted_when_allowed) {
  const FakeEnvironment env = experimental_build();
  // The two words change nothing but the gate itself, and need no experimental option after them.
  casework::soft::eq(resolve(kAllow, env).allow_experimental, true);
  casework::soft::eq(resolve(allowed({"--force-run-in-process"}), env).force_run_in_process, true);
  casework::soft::eq(
      resolve(allowed({"--exclude-expected-failures"}), env).exclude_expected_failures, true);
  casework::soft::eq(resolve(allowed({"--fail-fast"}), env).fail_fast, true);
  casework::soft::eq(resolve(allowed({"--shuffle"}), env).shuffle, true);

  const RunOptions report = resolve(allowed({"--report-time"}), env);
  casework::check(report.time_options.has_value(), "no time options");
  casework::soft::eq(report.time_options->error_on_excess, false);
  const RunOptions ensure = resolve(allowed({"--ensure-time"}), env);
  casework::check(ensure.time_options.has_value(), "no time options");
  casework::soft::eq(ensure.time_options->error_on_excess, true);
  // With both options the stricter one counts: times are reported and an excess is an error.
  const RunOptions both = resolve(allowed({"--report-time", "--ensure-time"}), env);
  casework::check(both.time_options.has_value(), "no time options");
  casework::soft::eq(both.time_options->error_on_excess, true);

  // A seed turns shuffling on without --shuffle. The value is the largest 64-bit unsigned number,
  // so the whole range must survive parsing.
  const RunOptions seeded = resolve(allowed({"--shuffle-seed", "18446744073709551615"}), env);
  casework::soft::eq(seeded.shuffle, true);
  casework::soft::eq(seeded.shuffle_seed, 18446744073709551615ULL);
}

// Here "0" does not mean off, unlike for the switches CASEWORK_NOCAPTURE and CASEWORK_SHUFFLE.
TC(the_build_setting_may_hold_any_value) {
  for (const char* value : {"", "0", "no"}) {
    casework::context note(value);
    casework::soft::eq(resolve(kAllow, FakeEnvironment(Values{{"CASEWORK_EXPERIMENTAL", value}}))
                           .allow_experimental,
                       true);
  }
}

}  // namespace
}  // namespace experimental_gate

namespace time_settings {
namespace {

TC(defaults_and_values) {
  // The build setting alone is present, so these are the built-in thresholds, the same for
  // integration and example cases.
  const RunOptions defaults = resolve(allowed({"--report-time"}), experimental_build());
  casework::check(defaults.time_options.has_value(), "no time options");
  casework::soft::eq(defaults.time_options->unit.warn, milliseconds(50));
  casework::soft::eq(defaults.time_options->unit.critical, milliseconds(100));
  casework::soft::eq(defaults.time_options->integration.warn, milliseconds(500));
  casework::soft::eq(defaults.time_options->integration.critical, milliseconds(1000));
  casework::soft::eq(defaults.time_options->example.warn, milliseconds(500));
  casework::soft::eq(defaults.time_options->example.critical, milliseconds(1000));

  // A setting holds the warn time and the critical time in milliseconds: "1,2" warns at 1 and is
  // critical at 2. The pair "7,7" shows that the two may be equal.
  const RunOptions set = resolve(allowed({"--ensure-time"}),
                                 experimental_build({{"CASEWORK_TIME_UNIT", "1,2"},
                                                     {"CASEWORK_TIME_INTEGRATION", "500,2000"},
                                                     {"CASEWORK_TIME_EXAMPLE", "7,7"}}));
  casework::check(set.time_options.has_value(), "no time options");
  casework::soft::eq(set.time_options->unit.warn, milliseconds(1));
  casework::soft::eq(set.time_options->unit.critical, milliseconds(2));
  casework::soft::eq(set.time_options->integration.warn, milliseconds(500));
  casework::soft::eq(set.time_options->integration.critical, milliseconds(2000));
  casework::soft::eq(set.time_options->example.warn, milliseconds(7));
  casework::soft::eq(set.time_options->example.critical, milliseconds(7));
}

}  // namespace
}  // namespace time_settings

namespace setting_errors {
namespace {

// The words are given without -X experimental and the values without the build setting; the loop
// adds both.
struct SettingCase {
  std::vector<std::string> words;
  Values values;
  std::string message;
};

// The whole message is compared, with the offending part at its end. A pair is split at its first
// comma, so "5,6,7" complains about "6,7". In "5," the second part is empty and nothing follows
// "but got ".
TC(messages) {
  const std::string no_comma =
      "Duration variable CASEWORK_TIME_UNIT expected to have 2 numbers "
      "separated by comma, but got ";
  const std::string not_number =
      "Duration value in variable CASEWORK_TIME_UNIT is expected to "
      "be a number, but got ";
  const SettingCase cases[] = {
      {{"--shuffle"},
       {{"CASEWORK_SHUFFLE_SEED", "abc"}},
       "CASEWORK_SHUFFLE_SEED is `abc`, should be a number."},
      {{}, {{"CASEWORK_SHUFFLE_SEED", ""}}, "CASEWORK_SHUFFLE_SEED is ``, should be a number."},
      {{},
       {{"CASEWORK_SHUFFLE_SEED", "18446744073709551616"}},
       "CASEWORK_SHUFFLE_SEED is `18446744073709551616`, should be a number."},
      {{"--report-time"}, {{"CASEWORK_TIME_UNIT", "500"}}, no_comma + "500"},
      {{"--report-time"}, {{"CASEWORK_TIME_UNIT", ""}}, no_comma},
      {{"--ensure-time"}, {{"CASEWORK_TIME_UNIT", "x,5"}}, not_number + "x"},
      {{"--ensure-time"}, {{"CASEWORK_TIME_UNIT", "5,"}}, not_number},
      {{"--ensure-time"}, {{"CASEWORK_TIME_UNIT", "5,6,7"}}, not_number + "6,7"},
      {{"--ensure-time"}, {{"CASEWORK_TIME_UNIT", " 5,6"}}, not_number + " 5"},
      // Beyond what a nanosecond count can hold (292 years).
      {{"--ensure-time"},
       {{"CASEWORK_TIME_UNIT", "1,9223372036855"}},
       not_number + "9223372036855"},
      {{"--report-time"},
       {{"CASEWORK_TIME_UNIT", "6,5"}},
       "Test execution warn time should be less or equal to the critical time"},
      // Read in the order unit, integration, example.
      {{"--report-time"},
       {{"CASEWORK_TIME_INTEGRATION", "1"}, {"CASEWORK_TIME_EXAMPLE", "2"}},
       "Duration variable CASEWORK_TIME_INTEGRATION expected to have 2 numbers separated by "
       "comma, but got 1"},
      {{"--report-time"},
       {{"CASEWORK_TIME_UNIT", "1,2"}, {"CASEWORK_TIME_EXAMPLE", "3"}},
       "Duration variable CASEWORK_TIME_EXAMPLE expected to have 2 numbers separated by comma, "
       "but got 3"},
      // The time settings are read before the shuffle seed, and stop before later usage errors.
      {{"--report-time", "--color", "bad"},
       {{"CASEWORK_TIME_UNIT", "1"}, {"CASEWORK_SHUFFLE_SEED", "x"}},
       no_comma + "1"},
      {{"--color", "bad"},
       {{"CASEWORK_SHUFFLE_SEED", "x"}},
       "CASEWORK_SHUFFLE_SEED is `x`, should be a number."},
  };
  for (const auto& c : cases) {
    casework::context note(join(c.words));
    // Copied, because the table is const and the build setting has to be added.
    Values values = c.values;
    values["CASEWORK_EXPERIMENTAL"] = "1";
    const Invocation result = invoke(allowed(c.words), FakeEnvironment(values));
    const auto* error = std::get_if<SettingError>(&result);
    // A hard check, because the next line dereferences the pointer.
    casework::check(error != nullptr, "not a setting error but " + describe(result));
    casework::soft::eq(error->message, c.message);
  }
}

}  // namespace
}  // namespace setting_errors

namespace setting_reads {
namespace {

// The expected names are in the order of the calls, so a setting read earlier, later or twice
// fails the comparison.
struct ReadCase {
  std::vector<std::string> words;
  std::vector<std::string> reads;
};

// An option that decides a matter saves the read of its setting: --shuffle leaves only the seed to
// be read, and --shuffle-seed with it leaves neither. CASEWORK_THREADS appears in no list, as it
// belongs to resolve_worker_count and not to the parsing.
TC(only_when_needed_and_in_order) {
  const std::vector<std::string> shuffle_reads = {"CASEWORK_SHUFFLE", "CASEWORK_SHUFFLE_SEED"};
  const ReadCase cases[] = {
      {{}, {"TESTBRIDGE_TEST_ONLY", "CASEWORK_NOCAPTURE"}},
      // A filter on the command line: the engine's filter is not read.
      {{"name"}, {"CASEWORK_NOCAPTURE"}},
      {{"--no-capture"}, {"TESTBRIDGE_TEST_ONLY"}},
      {{"--nocapture"}, {"TESTBRIDGE_TEST_ONLY"}},
      {{"--list", "--test-threads", "3"}, {"TESTBRIDGE_TEST_ONLY", "CASEWORK_NOCAPTURE"}},
      {{"-X", "experimental", "--no-capture"},
       {"CASEWORK_EXPERIMENTAL", "CASEWORK_SHUFFLE", "CASEWORK_SHUFFLE_SEED",
        "TESTBRIDGE_TEST_ONLY"}},
      {{"-X", "experimental", "--report-time", "--nocapture"},
       {"CASEWORK_EXPERIMENTAL", "CASEWORK_TIME_UNIT", "CASEWORK_TIME_INTEGRATION",
        "CASEWORK_TIME_EXAMPLE", "CASEWORK_SHUFFLE", "CASEWORK_SHUFFLE_SEED",
        "TESTBRIDGE_TEST_ONLY"}},
      {{"-X", "experimental", "--shuffle", "--shuffle-seed", "4"},
       {"CASEWORK_EXPERIMENTAL", "TESTBRIDGE_TEST_ONLY", "CASEWORK_NOCAPTURE"}},
      {{"-X", "experimental", "--shuffle"},
       {"CASEWORK_EXPERIMENTAL", "CASEWORK_SHUFFLE_SEED", "TESTBRIDGE_TEST_ONLY",
        "CASEWORK_NOCAPTURE"}},
      // A refusal ends the invocation before any later setting is read.
      {{"--fail-fast"}, {}},
      {{"--include-ignored", "--ignored"}, {}},
      {{"-X", "nope"}, {"CASEWORK_EXPERIMENTAL"}},
  };
  for (const auto& c : cases) {
    casework::context note(join(c.words));
    // A new environment for each case, since the log of reads only grows. The build setting is
    // present, so that a case with -X experimental gets past the gate and shows the reads behind
    // it.
    RecordingEnvironment env(Values{{"CASEWORK_EXPERIMENTAL", "1"}});
    (void)invoke(c.words, env);
    casework::soft::eq(env.reads(), c.reads);
  }
}

// The build setting is there but -X experimental is not. The shuffle settings then have no effect,
// and even a seed that is not a number causes no error.
TC(shuffle_settings_need_experimental_options) {
  const Values values = {{"CASEWORK_EXPERIMENTAL", "1"},
                         {"CASEWORK_SHUFFLE", "1"},
                         {"CASEWORK_SHUFFLE_SEED", "not a number"}};
  const RunOptions o = resolve({}, FakeEnvironment(values));
  casework::soft::eq(o.shuffle, false);
  casework::soft::eq(o.shuffle_seed, std::nullopt);
}

}  // namespace
}  // namespace setting_reads

namespace setting_values {
namespace {

// Only the exact text "0" switches off. An empty value, "00" and "false" all switch on, since the
// value is compared as text and not read as a number or a word.
TC(switches_are_on_unless_zero) {
  struct SwitchCase {
    const char* value;
    bool on;
  };
  for (const SwitchCase c : {SwitchCase{"0", false}, SwitchCase{"1", true}, SwitchCase{"", true},
                             SwitchCase{"00", true}, SwitchCase{"false", true}}) {
    casework::context note(c.value);
    casework::soft::eq(
        resolve({}, FakeEnvironment(Values{{"CASEWORK_NOCAPTURE", c.value}})).nocapture, c.on);
    casework::soft::eq(resolve(kAllow, experimental_build({{"CASEWORK_SHUFFLE", c.value}})).shuffle,
                       c.on);
  }
  casework::soft::eq(resolve({"--no-capture"}).nocapture, true);
  casework::soft::eq(resolve({"--nocapture"}).nocapture, true);
  // The two spellings may stand together, although a repeated flag such as -q is refused.
  casework::soft::eq(resolve({"--nocapture", "--no-capture"}).nocapture, true);
}

TC(shuffle_seed_from_the_setting_or_the_option) {
  const RunOptions from_setting =
      resolve(kAllow, experimental_build({{"CASEWORK_SHUFFLE_SEED", "+12"}}));
  // The seed setting alone turns shuffling on, just as the option does. A leading plus sign is
  // accepted, so "+12" is 12.
  casework::soft::eq(from_setting.shuffle, true);
  casework::soft::eq(from_setting.shuffle_seed, 12u);
  // The option wins and the setting is not examined.
  const RunOptions from_option = resolve(allowed({"--shuffle-seed", "5"}),
                                         experimental_build({{"CASEWORK_SHUFFLE_SEED", "x"}}));
  // The setting holds "x", which would be an error if it were read; getting 5 shows that it was
  // not.
  casework::soft::eq(from_option.shuffle_seed, 5u);
}

}  // namespace
}  // namespace setting_values

}  // namespace
}  // namespace resolution
