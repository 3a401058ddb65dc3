// Reading a command line and the environment into RunOptions, and case selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "casework/case.hpp"
#include "casework/detail/environment.hpp"
#include "cli/help.hpp"  // help_text(), the text of ShowHelp
#include "model/options.hpp"
#include "model/result.hpp"

namespace casework::cli {

// Print `text` (the whole help) to standard output; status 0.
struct ShowHelp {
  std::string text;
};
// Print "error: " + message + "\n" to standard error; status 101.
struct UsageError {
  std::string message;
};
// An invalid environment value: a failure report on thread main carrying
// `message`; status 101.
struct SettingError {
  std::string message;
};
// Options resolved; when options.logfile is set the caller writes the
// deprecation warning.
struct Resolved {
  RunOptions options;
};

using Invocation = std::variant<Resolved, ShowHelp, UsageError, SettingError>;

// A pure function of the words (program name first) and the environment.
[[nodiscard]] Invocation parse_invocation(std::span<const std::string> args,
                                          const Environment& env);

struct Selection {
  std::vector<SelectedCase> cases;
  std::size_t filtered_out = 0;
};
// The cases of `table` that `options` select, in name order (byte-wise).
[[nodiscard]] Selection select_cases(std::span<const Case> table, const RunOptions& options);

// Permutes `cases` in place with the generator seeded by `seed`. `cases` must
// be in name order (as select_cases returns them): the generator mixes in a
// hash of the names in the order given.
void shuffle_cases(std::vector<SelectedCase>& cases, std::uint64_t seed);

// Worker count at run start: --test-threads, the thread-count setting, the
// machine's parallelism (0: unknown, so 1). The error is the SettingError
// message.
[[nodiscard]] std::expected<std::size_t, std::string> resolve_worker_count(
    const RunOptions& options, const Environment& env, std::size_t available_parallelism);
// The same, asking `machine` for the machine's parallelism only when neither
// the option nor the setting gives the count.
[[nodiscard]] std::expected<std::size_t, std::string> resolve_worker_count(
    const RunOptions& options, const Environment& env, const std::function<std::size_t()>& machine);

}  // namespace casework::cli
