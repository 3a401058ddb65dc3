// The shuffle generator: a 64-bit hash of our own, so one seed gives one order everywhere.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace casework::cli {

// Every hash here is FNV-1a over a byte string, finished with the splitmix64
// finaliser so that the low bits (which pick the swap partners) depend on
// every input bit.

// Hash of a list of names. The encoding is unambiguous: the number of names,
// then for each name its length and its bytes; counts and lengths are 8-byte
// little-endian.
[[nodiscard]] std::uint64_t hash_names(std::span<const std::string_view> names);

// One draw: the hash of the 16 bytes of `state` then `names_hash`, both
// little-endian. The result is the new state and the drawn value.
[[nodiscard]] std::uint64_t next_state(std::uint64_t state, std::uint64_t names_hash);

}  // namespace casework::cli
