/*
 * Turns two environment settings into a shard and cuts a list of selected cases down to the part
 * that shard runs. resolve_shard lets through only an index below a total of at least 1, and
 * keep_shard relies on that, since it divides by the total. Runs that get the same selection and
 * total but different indexes take disjoint parts without talking to each other.
 */
#include "engine/shard.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string_view>

#include "cli/number.hpp"
#include "cli/settings.hpp"

namespace casework::engine {
namespace {

constexpr std::size_t kMaxShards = std::numeric_limits<std::size_t>::max();

std::string quoted(std::string_view value) { return "`" + std::string(value) + "`"; }

}  // namespace

std::expected<std::optional<Shard>, std::string> resolve_shard(const Environment& env) {
  const auto total_text = env.get(cli::kTotalShardsSetting);
  const auto index_text = env.get(cli::kShardIndexSetting);
  if (!total_text && !index_text) return std::nullopt;
  const std::string total_name(cli::kTotalShardsSetting);
  const std::string index_name(cli::kShardIndexSetting);
  if (!total_text) {
    // The return above has ruled out that both are absent, so index_text holds a value here.
    return std::unexpected(total_name + " is not set, but " + index_name + " is " +
                           quoted(*index_text) + "; both are needed to run one shard.");
  }
  const auto total = cli::parse_unsigned(*total_text, kMaxShards);
  if (!total || *total == 0) {
    return std::unexpected(total_name + " is " + quoted(*total_text) +
                           ", should be a positive integer.");
  }
  const std::string below = ", should be a number below " + total_name + " (" + *total_text + ").";
  if (!index_text) return std::unexpected(index_name + " is not set" + below);
  const auto index = cli::parse_unsigned(*index_text, kMaxShards);
  // Indexes count from 0: with a total of 4, 0 to 3 pass and 4 is refused.
  if (!index || *index >= *total) {
    return std::unexpected(index_name + " is " + quoted(*index_text) + below);
  }
  return Shard{static_cast<std::size_t>(*index), static_cast<std::size_t>(*total)};
}

std::size_t keep_shard(std::vector<SelectedCase>& cases, const Shard& shard) {
  std::vector<std::size_t> by_name(cases.size());
  std::iota(by_name.begin(), by_name.end(), std::size_t{0});
  std::ranges::stable_sort(by_name, [&cases](std::size_t a, std::size_t b) {
    return cases[a].desc->name < cases[b].desc->name;
  });
  std::vector<bool> keep(cases.size(), false);
  for (std::size_t position = 0; position < by_name.size(); ++position) {
    // For the names c, a, b, d and a total of 2, by_name is 1, 2, 0, 3; shard 0 takes positions 0
    // and 2, which are a and c, and returns them as c, a.
    if (position % shard.total == shard.index) keep[by_name[position]] = true;
  }
  std::vector<SelectedCase> kept;
  // Room for the largest share: 7 cases in 3 shards split into 3, 2 and 2, and 7 / 3 + 1 is 3.
  kept.reserve(cases.size() / shard.total + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (keep[i]) kept.push_back(cases[i]);
  }
  const std::size_t dropped = cases.size() - kept.size();
  cases = std::move(kept);
  return dropped;
}

}  // namespace casework::engine
