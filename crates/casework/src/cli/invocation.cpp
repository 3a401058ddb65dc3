/*
 * Decides what a run does from the command line and the environment, without printing or exiting:
 * the outcome is returned as one of four alternatives for the caller to act on. The words are read
 * first, a request for help is answered next, and only then are the options resolved group by
 * group into one RunOptions. The first group that refuses ends the work, and its message replaces
 * the options. Experimental permission is settled in the first group, because later groups consult
 * it.
 */
#include "cli/invocation.hpp"

#include <chrono>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "cli/command_line.hpp"
#include "cli/number.hpp"
#include "cli/option_table.hpp"
#include "cli/settings.hpp"

namespace casework::cli {
namespace {

// Used as the bound where a seed may be any 64-bit value.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view kExperimentalValue = "experimental";

// Longest threshold that still fits a nanosecond count, so that comparing it
// with a measured time cannot overflow.
constexpr std::uint64_t kMaxThresholdMillis =
    static_cast<std::uint64_t>(std::chrono::nanoseconds::max().count() / 1'000'000);

// Present and not exactly "0".
bool switched_on(const Environment& env, std::string_view name) {
  const auto value = env.get(name);
  // An empty value, "00" and "false" therefore all count as on.
  return value && *value != "0";
}

std::string refused(std::string_view name, std::string_view what) {
  return "The \"" + std::string(name) + "\" " + std::string(what) +
         " is only accepted on an experimental build, with -X experimental";
}

std::expected<std::chrono::milliseconds, std::string> parse_millis(std::string_view setting,
                                                                   std::string_view piece) {
  // The bound is about 9.2 * 10^12, so the cast to the signed count below keeps the value.
  const auto value = parse_unsigned(piece, kMaxThresholdMillis);
  if (!value) {
    return std::unexpected("Duration value in variable " + std::string(setting) +
                           " is expected to be a number, but got " + std::string(piece));
  }
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(*value));
}

// Reads one time setting into `thresholds`, which keeps its default when the
// setting is absent.
std::expected<void, std::string> read_thresholds(const Environment& env, std::string_view setting,
                                                 Thresholds& thresholds) {
  const auto value = env.get(setting);
  if (!value) return {};
  const std::size_t comma = value->find(',');
  // Only the first comma splits: "50,100" gives 50 and 100, while "1,2,3" leaves "2,3" as the
  // second piece for the number parser to judge.
  if (comma == std::string::npos) {
    return std::unexpected("Duration variable " + std::string(setting) +
                           " expected to have 2 numbers separated by comma, but got " + *value);
  }
  const std::string_view text = *value;
  const auto warn = parse_millis(setting, text.substr(0, comma));
  if (!warn) return std::unexpected(warn.error());
  const auto critical = parse_millis(setting, text.substr(comma + 1));
  if (!critical) return std::unexpected(critical.error());
  if (*warn > *critical) {
    return std::unexpected(
        std::string("Test execution warn time should be less or equal to the critical time"));
  }
  // Assigned only once both numbers are read and in order, so a refused setting leaves
  // `thresholds` untouched. Equal times are accepted.
  thresholds = Thresholds{*warn, *critical};
  return {};
}

// Why the options cannot be resolved: what the invocation does instead.
using Refusal = std::variant<UsageError, SettingError>;
// One group of options read into RunOptions, or the refusal.
using Step = std::expected<void, Refusal>;

// Holds references to the command line and the environment, so both must outlive it. Each group
// method writes its part of `options_` and returns a refusal or nothing; resolve() moves
// `options_` out at the end and so is meant for a single call. A new group that depends on
// `allow_experimental` must come after experimental() in the list.
class Resolver {
 public:
  Resolver(const CommandLine& line, const Environment& env) : line_(line), env_(env) {}

  // Reads the groups in this order, so that a refusal of an earlier group is the one reported.
  Invocation resolve() {
    for (Step (Resolver::*group)() :
         {&Resolver::experimental, &Resolver::time, &Resolver::shuffle, &Resolver::selection,
          &Resolver::threads, &Resolver::output}) {
      if (Step step = (this->*group)(); !step) {
        // Both types a Refusal can hold are also alternatives of Invocation; the visit moves
        // whichever is present into the wider variant.
        return std::visit([](auto& refusal) -> Invocation { return std::move(refusal); },
                          step.error());
      }
    }
    return Resolved{std::move(options_)};
  }

 private:
  // The experimental switch and the experimental flags.
  Step experimental() {
    RunOptions& o = options_;
    if (line_.given(Opt::experimental)) {
      // Only the presence of the setting counts, not its value, and it grants nothing by itself:
      // -X experimental must be given too.
      if (!env_.get(kExperimentalSetting)) {
        return std::unexpected(
            UsageError{"the option `X` is only accepted on an experimental build (set " +
                       std::string(kExperimentalSetting) + ")"});
      }
      const std::string& value = line_.value(Opt::experimental);
      if (value != kExperimentalValue) {
        return std::unexpected(UsageError{"unrecognized value for -X: " + value +
                                          " (the only value is " + std::string(kExperimentalValue) +
                                          ")"});
      }
      o.allow_experimental = true;
    }
    if (!o.allow_experimental) {
      // With several of these flags given, the message names the first in this list, not the first
      // on the command line. The shuffle options and the formats have their own checks in
      // shuffle() and output().
      for (Opt flag : {Opt::force_run_in_process, Opt::exclude_expected_failures, Opt::fail_fast,
                       Opt::report_time, Opt::ensure_time}) {
        if (line_.given(flag))
          return std::unexpected(UsageError{refused(spec(flag).long_name, "flag")});
      }
    }
    o.force_run_in_process = line_.given(Opt::force_run_in_process);
    o.exclude_expected_failures = line_.given(Opt::exclude_expected_failures);
    o.fail_fast = line_.given(Opt::fail_fast);
    return {};
  }

  // --report-time and --ensure-time, with the thresholds of each case kind.
  Step time() {
    // Without either flag the time settings are not even read, so a malformed one does not stop
    // the run.
    if (!line_.given(Opt::report_time) && !line_.given(Opt::ensure_time)) return {};
    TimeOptions time;
    time.error_on_excess = line_.given(Opt::ensure_time);
    // The pointers lead into the local `time`, which reaches `options_` only after all three
    // settings were read without error.
    for (const auto& [setting, thresholds] : {std::pair{kTimeUnitSetting, &time.unit},
                                              std::pair{kTimeIntegrationSetting, &time.integration},
                                              std::pair{kTimeExampleSetting, &time.example}}) {
      if (auto read = read_thresholds(env_, setting, *thresholds); !read) {
        return std::unexpected(SettingError{read.error()});
      }
    }
    options_.time_options = time;
    return {};
  }

  // Shuffle and its seed, from the command line else from the environment.
  Step shuffle() {
    RunOptions& o = options_;
    if (line_.given(Opt::shuffle)) {
      if (!o.allow_experimental) {
        return std::unexpected(UsageError{refused(spec(Opt::shuffle).long_name, "flag")});
      }
      o.shuffle = true;
    } else if (o.allow_experimental && switched_on(env_, kShuffleSetting)) {
      o.shuffle = true;
    }
    if (line_.given(Opt::shuffle_seed)) {
      if (!o.allow_experimental) {
        return std::unexpected(UsageError{refused(spec(Opt::shuffle_seed).long_name, "option")});
      }
      // A seed on the command line keeps the environment's from being read at all, so an invalid
      // one there goes unreported.
      const auto seed = parse_unsigned(line_.value(Opt::shuffle_seed), kNoLimit);
      if (!seed) {
        return std::unexpected(UsageError{
            "argument for --shuffle-seed must be a number (error: " + seed.error() + ")"});
      }
      o.shuffle_seed = *seed;
      // A seed alone is enough to switch shuffling on; --shuffle need not be given as well.
      o.shuffle = true;
    } else if (o.allow_experimental) {
      if (const auto value = env_.get(kShuffleSeedSetting)) {
        const auto seed = parse_unsigned(*value, kNoLimit);
        if (!seed) {
          return std::unexpected(SettingError{std::string(kShuffleSeedSetting) + " is `" + *value +
                                              "`, should be a number."});
        }
        o.shuffle_seed = *seed;
        o.shuffle = true;
      }
    }
    return {};
  }

  // Which cases run: the filters, the skips, the kinds and the ignored cases.
  Step selection() {
    RunOptions& o = options_;
    o.exact = line_.given(Opt::exact);
    o.list = line_.given(Opt::list);
    o.skip = line_.values[static_cast<std::size_t>(Opt::skip)];
    o.run_benchmarks = line_.given(Opt::bench);
    // Neither flag, or --test alone, runs tests only; --bench alone runs benchmarks only; both
    // together run both.
    o.run_tests = !line_.given(Opt::bench) || line_.given(Opt::test);

    if (line_.given(Opt::include_ignored) && line_.given(Opt::ignored)) {
      return std::unexpected(
          UsageError{"the options --include-ignored and --ignored are mutually exclusive"});
    }
    if (line_.given(Opt::include_ignored)) o.ignored = IgnoredMode::include_ignored;
    if (line_.given(Opt::ignored)) o.ignored = IgnoredMode::only_ignored;

    o.filters = line_.free;
    if (o.filters.empty()) {
      // The environment's filter is a fallback: one free argument on the command line displaces
      // it, and an empty value counts as absent.
      if (auto only = env_.get(kTestOnlySetting); only && !only->empty()) {
        o.filters.push_back(std::move(*only));
      }
    }
    return {};
  }

  // --test-threads.
  Step threads() {
    if (!line_.given(Opt::test_threads)) return {};
    // Bounded by the range of std::size_t, so the cast below cannot cut the number short.
    const auto threads =
        parse_unsigned(line_.value(Opt::test_threads), std::numeric_limits<std::size_t>::max());
    if (!threads) {
      return std::unexpected(UsageError{
          "argument for --test-threads must be a number > 0 (error: " + threads.error() + ")"});
    }
    // Zero lies within the parser's bound, so it needs a refusal of its own.
    if (*threads == 0)
      return std::unexpected(UsageError{"argument for --test-threads must not be 0"});
    options_.test_threads = static_cast<std::size_t>(*threads);
    return {};
  }

  // What the run writes and where: the log file, capture, colour and format.
  Step output() {
    RunOptions& o = options_;
    if (line_.given(Opt::logfile)) o.logfile = line_.value(Opt::logfile);
    // Any one of the three is enough. A setting of "0" does not undo a flag given on the command
    // line.
    o.nocapture = line_.given(Opt::no_capture) || line_.given(Opt::nocapture) ||
                  switched_on(env_, kNoCaptureSetting);

    if (line_.given(Opt::color)) {
      const std::string& value = line_.value(Opt::color);
      const auto* color = find_choice(kColorChoices, value);
      if (!color) {
        return std::unexpected(
            UsageError{"argument for --color must be auto, always, or never (was " + value + ")"});
      }
      o.color = color->value;
    }

    if (line_.given(Opt::format)) {
      const std::string& value = line_.value(Opt::format);
      const auto* format = find_choice(kFormatChoices, value);
      if (!format) {
        return std::unexpected(UsageError{
            "argument for --format must be pretty, terse, json or junit (was " + value + ")"});
      }
      // Tested after the lookup, so a misspelt format gets the list of valid names rather than the
      // message about experimental builds.
      if (format->experimental && !o.allow_experimental) {
        return std::unexpected(UsageError{refused(value, "format")});
      }
      o.format = format->value;
    } else {
      // --quiet matters only when --format is absent: "--format pretty --quiet" stays pretty.
      o.format = line_.given(Opt::quiet) ? Format::terse : Format::pretty;
    }

    o.show_output = line_.given(Opt::show_output);
    return {};
  }

  const CommandLine& line_;
  const Environment& env_;
  RunOptions options_;
};

}  // namespace

Invocation parse_invocation(std::span<const std::string> args, const Environment& env) {
  // subspan(1) is undefined on an empty span, so an empty command line is passed on as it is.
  const std::span<const std::string> words = args.empty() ? args : args.subspan(1);
  const auto line = read_command_line(words);
  if (!line) return UsageError{line.error()};
  // Comes after the reading error and before resolving: an unknown option wins over --help, but
  // --help wins over a bad value such as "--color blue".
  if (line->given(Opt::help)) return ShowHelp{help_text(args.empty() ? "..." : args.front())};
  return Resolver(*line, env).resolve();
}

}  // namespace casework::cli
