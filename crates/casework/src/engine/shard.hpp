// Shards: the part of a selection that one of several runs takes, as a test engine asks.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "casework/detail/environment.hpp"
#include "model/result.hpp"

namespace casework::engine {

struct Shard {
  std::size_t index = 0;  // below total
  std::size_t total = 1;  // at least 1
};

// The shard the total-shards and shard-index settings ask for; absent when
// neither is set. Both must be set: the total a whole number of at least 1,
// the index a whole number below it. The error is the setting error's message.
[[nodiscard]] std::expected<std::optional<Shard>, std::string> resolve_shard(
    const Environment& env);

// Keeps the cases of `shard`: those whose position in the name-sorted
// selection (bytewise; equal names in the order given), modulo the total,
// equals the index. The kept cases stay in the order given. Returns how many
// were dropped.
std::size_t keep_shard(std::vector<SelectedCase>& cases, const Shard& shard);

}  // namespace casework::engine
