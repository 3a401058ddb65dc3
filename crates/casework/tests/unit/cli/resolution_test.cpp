#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "invoke.hpp"
#include "recording_environment.hpp"

namespace casework::cli {
namespace {

using std::chrono::milliseconds;
using testing::describe;
using testing::invoke;
using testing::join;
using testing::RecordingEnvironment;
using Values = std::map<std::string, std::string, std::less<>>;

RunOptions resolve(const std::vector<std::string>& words, const Environment& env) {
  const Invocation result = invoke(words, env);
  const auto* resolved = std::get_if<Resolved>(&result);
  EXPECT_NE(resolved, nullptr) << join(words) << ": " << describe(result);
  return resolved ? resolved->options : RunOptions{};
}
RunOptions resolve(const std::vector<std::string>& words) {
  return resolve(words, FakeEnvironment{});
}

FakeEnvironment experimental_build(Values values = {}) {
  values["CASEWORK_EXPERIMENTAL"] = "";
  return FakeEnvironment(std::move(values));
}
const std::vector<std::string> kAllow = {"-X", "experimental"};
std::vector<std::string> allowed(std::vector<std::string> words) {
  words.insert(words.begin(), kAllow.begin(), kAllow.end());
  return words;
}

TEST(Resolution, NoArgumentsGiveTheDefaults) {
  const RunOptions o = resolve({});
  EXPECT_FALSE(o.list);
  EXPECT_TRUE(o.filters.empty());
  EXPECT_FALSE(o.exact);
  EXPECT_TRUE(o.skip.empty());
  EXPECT_EQ(o.ignored, IgnoredMode::skip_ignored);
  EXPECT_TRUE(o.run_tests);
  EXPECT_FALSE(o.run_benchmarks);
  EXPECT_FALSE(o.logfile.has_value());
  EXPECT_FALSE(o.nocapture);
  EXPECT_EQ(o.color, ColorSetting::automatic);
  EXPECT_EQ(o.format, Format::pretty);
  EXPECT_FALSE(o.show_output);
  EXPECT_FALSE(o.test_threads.has_value());
  EXPECT_FALSE(o.allow_experimental);
  EXPECT_FALSE(o.force_run_in_process);
  EXPECT_FALSE(o.exclude_expected_failures);
  EXPECT_FALSE(o.fail_fast);
  EXPECT_FALSE(o.time_options.has_value());
  EXPECT_FALSE(o.shuffle);
  EXPECT_FALSE(o.shuffle_seed.has_value());
}

TEST(Resolution, EmptyCommandLineStillResolves) {
  const std::vector<std::string> none;
  const Invocation result = parse_invocation(none, FakeEnvironment{});
  EXPECT_TRUE(std::holds_alternative<Resolved>(result)) << describe(result);
}

TEST(Grammar, FreeArgumentsAndTheEndOfOptions) {
  EXPECT_EQ(resolve({"b", "--exact", "a"}).filters, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(resolve({"-"}).filters, (std::vector<std::string>{"-"}));
  EXPECT_EQ(resolve({""}).filters, (std::vector<std::string>{""}));
  const RunOptions ended = resolve({"--", "--list", "-h", "--"});
  EXPECT_FALSE(ended.list);
  EXPECT_EQ(ended.filters, (std::vector<std::string>{"--list", "-h", "--"}));
}

TEST(Grammar, TheEnginesFilterStandsInForAMissingCommandLineFilter) {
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
    SCOPED_TRACE(join(c.words) + " / " + c.engine_filter.value_or("(absent)"));
    Values values;
    if (c.engine_filter) values["TESTBRIDGE_TEST_ONLY"] = *c.engine_filter;
    EXPECT_EQ(resolve(c.words, FakeEnvironment(values)).filters, c.filters);
  }
}

TEST(Grammar, ValuesAreTakenWhateverTheyLookLike) {
  const RunOptions o = resolve({"--skip", "--list", "--skip=--exact", "--logfile", "-h"});
  EXPECT_EQ(o.skip, (std::vector<std::string>{"--list", "--exact"}));
  EXPECT_FALSE(o.list);
  EXPECT_FALSE(o.exact);
  EXPECT_EQ(o.logfile, "-h");
  EXPECT_EQ(resolve({"--logfile="}).logfile, "");
  EXPECT_EQ(resolve({"--logfile=a=b"}).logfile, "a=b");
  EXPECT_EQ(resolve({"--test-threads", "7"}).test_threads, 7u);
  EXPECT_EQ(resolve({"--test-threads=+7"}).test_threads, 7u);
}

TEST(Grammar, ClustersAndOneLetterLongNames) {
  // -qh is -q and -h: the help.
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(invoke({"-qh"})));
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(invoke({"--h"})));
  EXPECT_EQ(resolve({"--q"}).format, Format::terse);
  EXPECT_EQ(resolve({"-q"}).format, Format::terse);
  EXPECT_EQ(resolve({"--quiet"}).format, Format::terse);
  // A letter with an argument takes the rest of the word, or the next word.
  const RunOptions rest = resolve({"-qXexperimental", "--shuffle"}, experimental_build());
  EXPECT_EQ(rest.format, Format::terse);
  EXPECT_TRUE(rest.shuffle);
  EXPECT_TRUE(resolve({"-qX", "experimental", "--fail-fast"}, experimental_build()).fail_fast);
  EXPECT_TRUE(resolve({"--X=experimental", "--fail-fast"}, experimental_build()).fail_fast);
}

TEST(Grammar, SkipMayRepeat) {
  EXPECT_EQ(resolve({"--skip", "a", "--skip", "b", "--skip=a"}).skip,
            (std::vector<std::string>{"a", "b", "a"}));
}

TEST(Resolution, HelpComesFirst) {
  // Values that would fail later are never examined.
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"--help", "--color", "purple"},
           {"--test-threads", "0", "-h"},
           {"-h", "--include-ignored", "--ignored", "--format", "json", "-X", "no"},
           {"--report-time", "--help"}}) {
    RecordingEnvironment env(Values{{"CASEWORK_TIME_UNIT", "bad"}});
    const Invocation result = invoke(words, env);
    const auto* help = std::get_if<ShowHelp>(&result);
    ASSERT_NE(help, nullptr) << join(words) << ": " << describe(result);
    EXPECT_EQ(help->text, help_text("prog"));
    EXPECT_TRUE(env.reads().empty());
  }
}

TEST(Resolution, HelpNamesTheProgram) {
  const std::vector<std::string> words = {"./bin/suite", "--help"};
  const Invocation result = parse_invocation(words, FakeEnvironment{});
  ASSERT_TRUE(std::holds_alternative<ShowHelp>(result));
  EXPECT_EQ(std::get<ShowHelp>(result).text, help_text("./bin/suite"));
  EXPECT_TRUE(std::get<ShowHelp>(result).text.starts_with(
      "Usage: ./bin/suite [OPTIONS] [FILTERS...]\n\nOptions:\n"));
}

TEST(Resolution, PlainFlags) {
  const RunOptions o = resolve({"--list", "--exact", "--show-output", "--logfile", "out.log",
                                "--color", "never", "--include-ignored"});
  EXPECT_TRUE(o.list);
  EXPECT_TRUE(o.exact);
  EXPECT_TRUE(o.show_output);
  EXPECT_EQ(o.logfile, "out.log");
  EXPECT_EQ(o.color, ColorSetting::never);
  EXPECT_EQ(o.ignored, IgnoredMode::include_ignored);
  EXPECT_EQ(resolve({"--ignored"}).ignored, IgnoredMode::only_ignored);
  EXPECT_EQ(resolve({"--color=always"}).color, ColorSetting::always);
  EXPECT_EQ(resolve({"--color=auto"}).color, ColorSetting::automatic);
}

TEST(Resolution, BenchAndTest) {
  const RunOptions bench = resolve({"--bench"});
  EXPECT_FALSE(bench.run_tests);
  EXPECT_TRUE(bench.run_benchmarks);
  const RunOptions both = resolve({"--test", "--bench"});
  EXPECT_TRUE(both.run_tests);
  EXPECT_TRUE(both.run_benchmarks);
  const RunOptions test = resolve({"--test"});
  EXPECT_TRUE(test.run_tests);
  EXPECT_FALSE(test.run_benchmarks);
}

TEST(Resolution, Formats) {
  EXPECT_EQ(resolve({"-q", "--format", "pretty"}).format, Format::pretty);
  EXPECT_EQ(resolve({"--format=terse"}).format, Format::terse);
  EXPECT_EQ(resolve(allowed({"--format", "json"}), experimental_build()).format, Format::json);
  EXPECT_EQ(resolve(allowed({"-q", "--format", "junit"}), experimental_build()).format,
            Format::junit);
}

TEST(ExperimentalGate, EveryExperimentalOptionIsAcceptedWhenAllowed) {
  const FakeEnvironment env = experimental_build();
  EXPECT_TRUE(resolve(kAllow, env).allow_experimental);
  EXPECT_TRUE(resolve(allowed({"--force-run-in-process"}), env).force_run_in_process);
  EXPECT_TRUE(resolve(allowed({"--exclude-expected-failures"}), env).exclude_expected_failures);
  EXPECT_TRUE(resolve(allowed({"--fail-fast"}), env).fail_fast);
  EXPECT_TRUE(resolve(allowed({"--shuffle"}), env).shuffle);

  const RunOptions report = resolve(allowed({"--report-time"}), env);
  ASSERT_TRUE(report.time_options.has_value());
  EXPECT_FALSE(report.time_options->error_on_excess);
  const RunOptions ensure = resolve(allowed({"--ensure-time"}), env);
  ASSERT_TRUE(ensure.time_options.has_value());
  EXPECT_TRUE(ensure.time_options->error_on_excess);
  const RunOptions both = resolve(allowed({"--report-time", "--ensure-time"}), env);
  ASSERT_TRUE(both.time_options.has_value());
  EXPECT_TRUE(both.time_options->error_on_excess);

  const RunOptions seeded = resolve(allowed({"--shuffle-seed", "18446744073709551615"}), env);
  EXPECT_TRUE(seeded.shuffle);
  EXPECT_EQ(seeded.shuffle_seed, 18446744073709551615ULL);
}

TEST(ExperimentalGate, TheBuildSettingMayHoldAnyValue) {
  for (const char* value : {"", "0", "no"}) {
    EXPECT_TRUE(resolve(kAllow, FakeEnvironment(Values{{"CASEWORK_EXPERIMENTAL", value}}))
                    .allow_experimental)
        << value;
  }
}

TEST(TimeSettings, DefaultsAndValues) {
  const RunOptions defaults = resolve(allowed({"--report-time"}), experimental_build());
  ASSERT_TRUE(defaults.time_options.has_value());
  EXPECT_EQ(defaults.time_options->unit.warn, milliseconds(50));
  EXPECT_EQ(defaults.time_options->unit.critical, milliseconds(100));
  EXPECT_EQ(defaults.time_options->integration.warn, milliseconds(500));
  EXPECT_EQ(defaults.time_options->integration.critical, milliseconds(1000));
  EXPECT_EQ(defaults.time_options->example.warn, milliseconds(500));
  EXPECT_EQ(defaults.time_options->example.critical, milliseconds(1000));

  const RunOptions set = resolve(allowed({"--ensure-time"}),
                                 experimental_build({{"CASEWORK_TIME_UNIT", "1,2"},
                                                     {"CASEWORK_TIME_INTEGRATION", "500,2000"},
                                                     {"CASEWORK_TIME_EXAMPLE", "7,7"}}));
  ASSERT_TRUE(set.time_options.has_value());
  EXPECT_EQ(set.time_options->unit.warn, milliseconds(1));
  EXPECT_EQ(set.time_options->unit.critical, milliseconds(2));
  EXPECT_EQ(set.time_options->integration.warn, milliseconds(500));
  EXPECT_EQ(set.time_options->integration.critical, milliseconds(2000));
  EXPECT_EQ(set.time_options->example.warn, milliseconds(7));
  EXPECT_EQ(set.time_options->example.critical, milliseconds(7));
}

struct SettingCase {
  std::vector<std::string> words;
  Values values;
  std::string message;
};

TEST(SettingErrors, Messages) {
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
    SCOPED_TRACE(join(c.words));
    Values values = c.values;
    values["CASEWORK_EXPERIMENTAL"] = "1";
    const Invocation result = invoke(allowed(c.words), FakeEnvironment(values));
    const auto* error = std::get_if<SettingError>(&result);
    ASSERT_NE(error, nullptr) << describe(result);
    EXPECT_EQ(error->message, c.message);
  }
}

struct ReadCase {
  std::vector<std::string> words;
  std::vector<std::string> reads;
};

TEST(SettingReads, OnlyWhenNeededAndInOrder) {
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
    SCOPED_TRACE(join(c.words));
    RecordingEnvironment env(Values{{"CASEWORK_EXPERIMENTAL", "1"}});
    (void)invoke(c.words, env);
    EXPECT_EQ(env.reads(), c.reads);
  }
}

TEST(SettingReads, ShuffleSettingsNeedExperimentalOptions) {
  const Values values = {{"CASEWORK_EXPERIMENTAL", "1"},
                         {"CASEWORK_SHUFFLE", "1"},
                         {"CASEWORK_SHUFFLE_SEED", "not a number"}};
  const RunOptions o = resolve({}, FakeEnvironment(values));
  EXPECT_FALSE(o.shuffle);
  EXPECT_FALSE(o.shuffle_seed.has_value());
}

TEST(SettingValues, SwitchesAreOnUnlessZero) {
  struct SwitchCase {
    const char* value;
    bool on;
  };
  for (const SwitchCase c : {SwitchCase{"0", false}, SwitchCase{"1", true}, SwitchCase{"", true},
                             SwitchCase{"00", true}, SwitchCase{"false", true}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(resolve({}, FakeEnvironment(Values{{"CASEWORK_NOCAPTURE", c.value}})).nocapture,
              c.on);
    EXPECT_EQ(resolve(kAllow, experimental_build({{"CASEWORK_SHUFFLE", c.value}})).shuffle, c.on);
  }
  EXPECT_TRUE(resolve({"--no-capture"}).nocapture);
  EXPECT_TRUE(resolve({"--nocapture"}).nocapture);
  EXPECT_TRUE(resolve({"--nocapture", "--no-capture"}).nocapture);
}

TEST(SettingValues, ShuffleSeedFromTheSettingOrTheOption) {
  const RunOptions from_setting =
      resolve(kAllow, experimental_build({{"CASEWORK_SHUFFLE_SEED", "+12"}}));
  EXPECT_TRUE(from_setting.shuffle);
  EXPECT_EQ(from_setting.shuffle_seed, 12u);
  // The option wins and the setting is not examined.
  const RunOptions from_option = resolve(allowed({"--shuffle-seed", "5"}),
                                         experimental_build({{"CASEWORK_SHUFFLE_SEED", "x"}}));
  EXPECT_EQ(from_option.shuffle_seed, 5u);
}

}  // namespace
}  // namespace casework::cli
