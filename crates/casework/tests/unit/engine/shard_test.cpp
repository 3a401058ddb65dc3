// Shards: the settings that ask for one, and the cases each shard keeps.
#include "engine/shard.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "casework/casework.hpp"

namespace shard {
namespace {

using namespace casework::engine;
using casework::Case;
using casework::FakeEnvironment;
using casework::SelectedCase;

using Values = std::map<std::string, std::string, std::less<>>;

// Having no settings is a success that holds an empty optional, not an error: the run is simply
// not sharded.
TC(resolve_shard_absent_when_neither_setting_is_set) {
  std::optional<Shard> resolved;
  casework::get(resolved, resolve_shard(FakeEnvironment{}), "resolve_shard");
  casework::soft::eq(resolved, std::nullopt);
}

TC(resolve_shard_valid_settings) {
  struct ValidCase {
    std::string index;
    std::string total;
    std::size_t want_index;
    std::size_t want_total;
  };
  // The pair 6 of 7 is the highest index its total allows. The last row shows that a plus sign and
  // leading zeros are accepted: "+3" of "004" is shard 3 of 4.
  const ValidCase cases[] = {
      {"0", "1", 0, 1}, {"0", "2", 0, 2}, {"1", "2", 1, 2}, {"6", "7", 6, 7}, {"+3", "004", 3, 4}};
  for (const auto& c : cases) {
    casework::context note(c.index + " of " + c.total);
    std::optional<Shard> shard;
    casework::get(shard,
                  resolve_shard(FakeEnvironment(
                      Values{{"TEST_SHARD_INDEX", c.index}, {"TEST_TOTAL_SHARDS", c.total}})),
                  "resolve_shard");
    casework::check(shard.has_value(), "no shard");
    casework::soft::eq(shard->index, c.want_index);
    casework::soft::eq(shard->total, c.want_total);
  }
}

TC(resolve_shard_invalid_settings_are_setting_errors) {
  // An empty optional leaves the variable unset, while an empty string sets it to nothing; the two
  // have different messages, "is not set" and "is ``".
  struct InvalidCase {
    std::optional<std::string> index;
    std::optional<std::string> total;
    std::string message;
  };
  const InvalidCase cases[] = {
      {"2", "2", "TEST_SHARD_INDEX is `2`, should be a number below TEST_TOTAL_SHARDS (2)."},
      {"9", "3", "TEST_SHARD_INDEX is `9`, should be a number below TEST_TOTAL_SHARDS (3)."},
      {"-1", "3", "TEST_SHARD_INDEX is `-1`, should be a number below TEST_TOTAL_SHARDS (3)."},
      {"", "3", "TEST_SHARD_INDEX is ``, should be a number below TEST_TOTAL_SHARDS (3)."},
      {"one", "3", "TEST_SHARD_INDEX is `one`, should be a number below TEST_TOTAL_SHARDS (3)."},
      {" 1", "3", "TEST_SHARD_INDEX is ` 1`, should be a number below TEST_TOTAL_SHARDS (3)."},
      {"99999999999999999999999", "3",
       "TEST_SHARD_INDEX is `99999999999999999999999`, should be a number below "
       "TEST_TOTAL_SHARDS (3)."},
      {std::nullopt, "3",
       "TEST_SHARD_INDEX is not set, should be a number below "
       "TEST_TOTAL_SHARDS (3)."},
      {"0", "0", "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
      {"0", "two", "TEST_TOTAL_SHARDS is `two`, should be a positive integer."},
      {"0", "", "TEST_TOTAL_SHARDS is ``, should be a positive integer."},
      // A bad total is reported before the index is looked at.
      {"x", "-2", "TEST_TOTAL_SHARDS is `-2`, should be a positive integer."},
      {"1", std::nullopt,
       "TEST_TOTAL_SHARDS is not set, but TEST_SHARD_INDEX is `1`; both are needed to run one "
       "shard."},
  };
  for (const auto& c : cases) {
    casework::context note(c.message);
    Values values;
    // Only settings that are present go into the map, so that the environment can tell an unset
    // variable from an empty one.
    if (c.index) values["TEST_SHARD_INDEX"] = *c.index;
    if (c.total) values["TEST_TOTAL_SHARDS"] = *c.total;
    const auto shard = resolve_shard(FakeEnvironment(values));
    casework::check(!shard.has_value(), "accepted");
    casework::soft::eq(shard.error(), c.message);
  }
}

// A table whose order is not the name order, with names that sort differently
// by bytes than by letters (capitals, digits, a non-ASCII letter).
struct KeepShard {
  KeepShard() {
    // In byte order capitals come before the underscore and that before small letters, "b10" comes
    // before "b2" because '1' is below '2', and the last name goes to the end because its first
    // byte, 0xC3, is above all ASCII.
    for (const char* name : {"mango", "Zebra", "apple", "b2", "b10", "\xC3\xA9t\xC3\xA9", "cherry",
                             "_under", "apple2"}) {
      Case& c = table.emplace_back();
      c.name = name;
    }
  }
  // A new vector on each call, since keep_shard() shrinks the one it is given. Its entries point
  // into the table, so the fixture must outlive them.
  [[nodiscard]] std::vector<SelectedCase> selection() const {
    std::vector<SelectedCase> out;
    for (const Case& c : table) out.push_back({&c, false});
    return out;
  }
  // A deque does not move its elements when it grows at the end, so pointers to the cases stay
  // valid.
  std::deque<Case> table;
};

std::vector<std::string> names(const std::vector<SelectedCase>& cases) {
  std::vector<std::string> out;
  for (const SelectedCase& c : cases) out.emplace_back(c.desc->name);
  return out;
}

TC(keep_shard_position_in_the_name_order_modulo_the_total) {
  const KeepShard fixture;
  // Byte order: "Zebra" "_under" "apple" "apple2" "b10" "b2" "cherry" "mango" "\xC3\xA9t\xC3\xA9".
  struct ShardCase {
    Shard shard;
    std::vector<std::string> kept;  // in table order
  };
  // For shard 1 of 2 the name positions 1, 3, 5 and 7 are "_under", "apple2", "b2" and "mango".
  // They are expected as the table has them, "mango" first: sorting decides who stays, not the
  // order of the run. With 12 shards for nine cases, index 9 matches no position and keeps
  // nothing.
  const ShardCase cases[] = {
      {{0, 1},
       {"mango", "Zebra", "apple", "b2", "b10", "\xC3\xA9t\xC3\xA9", "cherry", "_under", "apple2"}},
      {{0, 2}, {"Zebra", "apple", "b10", "\xC3\xA9t\xC3\xA9", "cherry"}},
      {{1, 2}, {"mango", "b2", "_under", "apple2"}},
      {{0, 3}, {"Zebra", "cherry", "apple2"}},
      {{1, 3}, {"mango", "b10", "_under"}},
      {{2, 3}, {"apple", "b2", "\xC3\xA9t\xC3\xA9"}},
      {{8, 9}, {"\xC3\xA9t\xC3\xA9"}},
      {{9, 12}, {}},
  };
  for (const auto& c : cases) {
    casework::context note(c.shard.index, " of ", c.shard.total);
    auto cases_of_shard = fixture.selection();
    // The return value is the number of cases removed, which a run adds to those filtered out.
    const std::size_t dropped = keep_shard(cases_of_shard, c.shard);
    casework::soft::eq(names(cases_of_shard), c.kept);
    casework::soft::eq(dropped, fixture.table.size() - c.kept.size());
  }
}

TC(keep_shard_the_shards_of_a_total_are_pairwise_disjoint_and_cover_the_selection) {
  const KeepShard fixture;
  // The totals 10 and 11 exceed the nine cases, so some shards are empty and the union must still
  // be complete.
  for (std::size_t total = 1; total <= 11; ++total) {
    // A multiset, because a plain set would hide a case that two shards both kept. Equality with
    // the whole selection then proves both claims: no name is missing and none comes twice.
    std::multiset<std::string> seen;
    for (std::size_t index = 0; index < total; ++index) {
      auto part = fixture.selection();
      keep_shard(part, Shard{index, total});
      for (const std::string& name : names(part)) seen.insert(name);
    }
    const auto all = names(fixture.selection());
    casework::context note("total ", total);
    casework::soft::eq(seen, std::multiset<std::string>(all.begin(), all.end()));
  }
}

// Cases with equal names take their positions from the selection order: 0, 1 and 2, of which shard
// 1 of 2 keeps the middle one. Shards may run in separate processes, so ties must fall the same
// way in each, or a case could run twice or not at all.
TC(keep_shard_equal_names_keep_their_order) {
  std::deque<Case> twins(3);
  for (Case& c : twins) c.name = "same";
  // Only the middle case is marked ignored, so a mark that stayed behind at its old place would
  // show.
  std::vector<SelectedCase> cases{{&twins[0], false}, {&twins[1], true}, {&twins[2], false}};
  keep_shard(cases, Shard{1, 2});
  casework::size_is(cases, 1);
  casework::soft::eq(cases[0].desc, &twins[1]);
  casework::soft::eq(cases[0].ignore, true);  // the ignored mark travels with the case
}

}  // namespace
}  // namespace shard
