// RunOptions: the resolved configuration of one invocation of a test executable.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "casework/case.hpp"

namespace casework {

// The first enumerator of each of these three is the default in RunOptions.
enum class ColorSetting : std::uint8_t { automatic, always, never };
enum class Format : std::uint8_t { pretty, terse, json, junit };
enum class IgnoredMode : std::uint8_t { skip_ignored, include_ignored, only_ignored };

// Warn and critical execution times of one case kind; warn <= critical.
struct Thresholds {
  std::chrono::milliseconds warn;
  std::chrono::milliseconds critical;
};

// Unit cases have limits ten times tighter than integration and example cases: 50 and 100 ms
// against 500 and 1000 ms.
struct TimeOptions {
  bool error_on_excess = false;  // --ensure-time
  Thresholds unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  Thresholds integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  Thresholds example{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
};

// The threshold pair that applies to cases of `kind`.
[[nodiscard]] constexpr const Thresholds& thresholds_for(const TimeOptions& options,
                                                         CaseKind kind) {
  // The result refers into the options passed in, so they must outlive it; a temporary would leave
  // it dangling.
  switch (kind) {
    case CaseKind::unit:
      return options.unit;
    case CaseKind::integration:
      return options.integration;
    case CaseKind::example:
      return options.example;
  }
  // Reached only by a value outside the enumerators, which gets the unit limits.
  return options.unit;
}

// The defaults describe a plain run: tests but no benchmarks, ignored cases skipped, pretty
// format, no shuffling.
struct RunOptions {
  bool list = false;
  std::vector<std::string> filters;
  bool exact = false;
  std::vector<std::string> skip;
  IgnoredMode ignored = IgnoredMode::skip_ignored;
  bool run_tests = true;
  bool run_benchmarks = false;
  std::optional<std::string> logfile;
  bool nocapture = false;
  ColorSetting color = ColorSetting::automatic;
  Format format = Format::pretty;
  bool show_output = false;
  // Absent means that no number was given, which is distinct from zero.
  std::optional<std::size_t> test_threads;
  bool allow_experimental = false;
  bool force_run_in_process = false;
  bool exclude_expected_failures = false;
  bool fail_fast = false;
  // Absent differs from present with defaults: only a present value carries thresholds.
  std::optional<TimeOptions> time_options;
  bool shuffle = false;
  // Held apart from the shuffle flag, so a seed can be absent while shuffling is on.
  std::optional<std::uint64_t> shuffle_seed;
};

}  // namespace casework
