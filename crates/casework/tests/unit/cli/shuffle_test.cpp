// The shuffled order: pinned for given seeds and names, and always a permutation.
#include "cli/shuffle.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "casework/casework.hpp"
#include "cli/invocation.hpp"

namespace shuffle {
namespace {

using namespace casework::cli;
using casework::Case;
using casework::SelectedCase;

const std::vector<std::string_view> kSix = {"alpha", "bravo", "charlie",
                                            "delta", "echo",  "foxtrot"};

// Shuffles the first `count` names of `names` (in table order) and returns
// the order as indexes into `names`.
std::vector<std::size_t> order(const std::vector<std::string_view>& names, std::size_t count,
                               std::uint64_t seed) {
  std::vector<Case> table(count);
  std::vector<SelectedCase> cases;
  for (std::size_t i = 0; i < count; ++i) table[i].name = names[i];
  for (const Case& c : table) cases.push_back(SelectedCase{&c, false});
  shuffle_cases(cases, seed);
  std::vector<std::size_t> indexes;
  for (const SelectedCase& c : cases)
    indexes.push_back(static_cast<std::size_t>(c.desc - table.data()));
  return indexes;
}

using Order = std::vector<std::size_t>;

// These orders are part of what users see: a seed printed by one run
// reproduces the order in any later run, on any platform.
TC(pinned_orders) {
  casework::soft::eq(order(kSix, 6, 0), Order{4, 2, 1, 3, 5, 0});
  casework::soft::eq(order(kSix, 6, 1), Order{2, 5, 3, 1, 0, 4});
  casework::soft::eq(order(kSix, 6, 42), Order{5, 3, 1, 4, 0, 2});
  casework::soft::eq(order(kSix, 6, UINT64_MAX), Order{0, 1, 4, 3, 5, 2});
  // Another selection gives another names hash, so another order.
  casework::soft::eq(order(kSix, 5, 0), Order{4, 2, 3, 0, 1});
  casework::soft::eq(order(kSix, 5, 1), Order{3, 0, 2, 1, 4});
  casework::soft::eq(order(kSix, 5, 42), Order{2, 4, 1, 0, 3});
  casework::soft::eq(order(kSix, 5, UINT64_MAX), Order{0, 2, 4, 1, 3});

  const std::vector<std::string_view> suite = {
      "github_ingest_mapping_skips_invalid_rows_and_emits_warnings",
      "github_ingest_tests_computes_new_changed_and_removed_recipients"};
  const Order swapped{1, 0};
  const Order kept{0, 1};
  const Order expected[] = {swapped, kept, swapped, kept, swapped, swapped, swapped, swapped};
  for (std::uint64_t seed = 0; seed < 8; ++seed) {
    casework::context note("seed ", seed);
    casework::soft::eq(order(suite, 2, seed), expected[seed]);
  }
}

TC(names_hash_is_unambiguous_and_pinned) {
  const std::vector<std::string_view> none;
  const std::vector<std::string_view> one = {"ab"};
  const std::vector<std::string_view> two = {"a", "b"};
  casework::soft::eq(hash_names(none), 0x813f0174a2367c13ULL);
  casework::soft::eq(hash_names(one), 0x017bb518d893255bULL);
  casework::soft::eq(hash_names(two), 0xcaa27877f68703d4ULL);
}

TC(same_seed_same_order_and_always_a_permutation) {
  std::vector<std::string_view> names;
  std::vector<std::string> storage;
  for (int i = 0; i < 40; ++i) storage.push_back("case_" + std::to_string(i));
  for (const auto& s : storage) names.push_back(s);
  for (std::uint64_t seed : {0ULL, 7ULL, 123456789ULL}) {
    const Order first = order(names, names.size(), seed);
    casework::soft::eq(first, order(names, names.size(), seed));
    Order sorted = first;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) casework::eq(sorted[i], i);
  }
  casework::soft::ne(order(names, names.size(), 0), order(names, names.size(), 1));
  casework::soft::size_is(order(names, 0, 5), 0);
  casework::soft::eq(order(names, 1, 5), Order{0});
}

}  // namespace
}  // namespace shuffle
