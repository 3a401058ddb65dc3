/*
 * Settles how many workers a run uses: the option wins over the setting, and the setting over the
 * machine's parallelism. The second overload calls the machine function only when the first two
 * are absent, then leaves the decision to the first.
 */
#include <algorithm>
#include <limits>

#include "cli/invocation.hpp"
#include "cli/number.hpp"
#include "cli/settings.hpp"

namespace casework::cli {

std::expected<std::size_t, std::string> resolve_worker_count(const RunOptions& options,
                                                             const Environment& env,
                                                             std::size_t available_parallelism) {
  // An option value of 0 becomes 1.
  if (options.test_threads) return std::max<std::size_t>(*options.test_threads, 1);
  if (const auto value = env.get(kThreadsSetting)) {
    // This limit keeps the cast below from losing bits.
    const auto count = parse_unsigned(*value, std::numeric_limits<std::size_t>::max());
    if (!count || *count == 0) {
      return std::unexpected(std::string(kThreadsSetting) + " is `" + *value +
                             "`, should be a positive integer.");
    }
    return static_cast<std::size_t>(*count);
  }
  return available_parallelism > 0 ? available_parallelism : 1;
}

// The 1 handed on is a filler, because the option or the setting answers before it is looked at.
std::expected<std::size_t, std::string> resolve_worker_count(
    const RunOptions& options, const Environment& env,
    const std::function<std::size_t()>& machine) {
  // The machine is asked only when neither the option nor the setting says.
  if (options.test_threads || env.get(kThreadsSetting))
    return resolve_worker_count(options, env, 1);
  return resolve_worker_count(options, env, machine());
}

}  // namespace casework::cli
