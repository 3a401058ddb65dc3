/*
 * Reorders cases by a sequence of 64-bit draws that depends on nothing but the seed and the names.
 * The names are hashed once; each draw then hashes the previous state together with that value and
 * picks one swap.
 */
#include "cli/shuffle.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "cli/invocation.hpp"

namespace casework::cli {
namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

class Hasher {
 public:
  void add(unsigned char byte) {
    // The exclusive-or comes before the multiplication, as FNV-1a requires; the product wraps
    // modulo 2^64. Swapping the two steps would change the order every seed gives.
    state_ ^= byte;
    state_ *= kFnvPrime;
  }
  void add(std::uint64_t value) {
    // Takes the lowest byte first by shifting, so the result does not depend on the machine's byte
    // order.
    for (int shift = 0; shift < 64; shift += 8) add(static_cast<unsigned char>(value >> shift));
  }
  void add(std::string_view text) {
    for (char c : text) add(static_cast<unsigned char>(c));
  }
  [[nodiscard]] std::uint64_t finish() const {
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_ = kFnvOffset;
};

}  // namespace

std::uint64_t hash_names(std::span<const std::string_view> names) {
  Hasher hasher;
  hasher.add(static_cast<std::uint64_t>(names.size()));
  for (std::string_view name : names) {
    // The length keeps lists apart whose joined bytes agree, such as "ab", "c" and "a", "bc".
    hasher.add(static_cast<std::uint64_t>(name.size()));
    hasher.add(name);
  }
  return hasher.finish();
}

std::uint64_t next_state(std::uint64_t state, std::uint64_t names_hash) {
  Hasher hasher;
  hasher.add(state);
  hasher.add(names_hash);
  return hasher.finish();
}

void shuffle_cases(std::vector<SelectedCase>& cases, std::uint64_t seed) {
  std::vector<std::string_view> names;
  names.reserve(cases.size());
  for (const SelectedCase& c : cases) names.push_back(c.desc ? c.desc->name : std::string_view());
  // Computed before the first swap and then held fixed, since the hash depends on the order of the
  // names.
  const std::uint64_t names_hash = hash_names(names);
  std::uint64_t state = seed;
  const std::size_t n = cases.size();
  for (std::size_t i = 0; i < n; ++i) {
    state = next_state(state, names_hash);
    // Picks among the places not yet settled, i included: with n = 5 and i = 2 the remainder is 0
    // to 2, so place 2 swaps with 2, 3 or 4. n - i is at least 1, so the division is valid.
    const auto k = static_cast<std::size_t>(state % static_cast<std::uint64_t>(n - i));
    std::swap(cases[i], cases[i + k]);
  }
}

}  // namespace casework::cli
