// The options a test executable accepts, in the order in which the help lists them, and the words
// that the values of --color and --format may be.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "model/options.hpp"

namespace casework::cli {

// Index of each option in kOptions; also the order in which repeated options
// are reported.
enum class Opt : std::size_t {
  include_ignored,
  ignored,
  force_run_in_process,
  exclude_expected_failures,
  test,
  bench,
  list,
  fail_fast,
  help,
  logfile,
  no_capture,
  test_threads,
  skip,
  quiet,
  exact,
  color,
  format,
  show_output,
  experimental,
  report_time,
  ensure_time,
  shuffle,
  shuffle_seed,
  nocapture,  // the old spelling of --no-capture; accepted, never listed
  count_
};

inline constexpr std::size_t kOptionCount = static_cast<std::size_t>(Opt::count_);

struct OptionSpec {
  char letter = 0;             // one-letter name, 0 when there is none
  std::string_view long_name;  // empty when there is none
  std::string_view argument;   // argument name; empty for a flag
  std::string_view description;
  bool listed = true;       // shown in the help
  bool repeatable = false;  // may be given more than once

  [[nodiscard]] constexpr bool takes_argument() const { return !argument.empty(); }
  // How messages name the option whatever way it was written.
  [[nodiscard]] constexpr std::string_view display_name() const {
    return long_name.empty() ? std::string_view(&letter, 1) : long_name;
  }
};

extern const std::array<OptionSpec, kOptionCount> kOptions;

[[nodiscard]] const OptionSpec& spec(Opt option);

// The option named `name` after "--" (a one-character name means the
// one-letter option), or absent.
[[nodiscard]] std::optional<Opt> find_by_long_name(std::string_view name);
// The option with the one-letter name `letter` (one character as written), or absent.
[[nodiscard]] std::optional<Opt> find_by_letter(std::string_view letter);

// A word that the value of an option may be, and what it stands for.
template <class Value>
struct Choice {
  std::string_view word;
  Value value;
  bool experimental = false;  // accepted only with -X experimental
};

// The values of --color and of --format, in the order in which the help names them.
inline constexpr std::array<Choice<ColorSetting>, 3> kColorChoices = {{
    {"auto", ColorSetting::automatic},
    {"always", ColorSetting::always},
    {"never", ColorSetting::never},
}};
inline constexpr std::array<Choice<Format>, 4> kFormatChoices = {{
    {"pretty", Format::pretty},
    {"terse", Format::terse},
    {"json", Format::json, true},
    {"junit", Format::junit, true},
}};

// The choice of `choices` whose word is `word`, or null.
template <class Value, std::size_t N>
[[nodiscard]] constexpr const Choice<Value>* find_choice(
    const std::array<Choice<Value>, N>& choices, std::string_view word) {
  for (const Choice<Value>& choice : choices) {
    if (choice.word == word) return &choice;
  }
  return nullptr;
}

}  // namespace casework::cli
