// Recipient diff: compared fields, duplicate keys, byte order, untouched inputs and full indexes.
#include "github_ingest/diff.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "casework/casework.hpp"

namespace diff {
namespace {

using namespace service::sync::github_ingest;

using Keys = std::vector<std::string>;

Recipient rec(std::string key, std::string item_id,
              std::optional<std::string> username = std::nullopt,
              std::optional<std::string> user_id = std::nullopt) {
  Recipient r;
  r.recipient_key = std::move(key);
  r.item_id = std::move(item_id);
  r.discord_username = std::move(username);
  r.discord_user_id = std::move(user_id);
  return r;
}

Recipient with_extras(Recipient r, std::string color, Keys products) {
  r.purpose_color = std::move(color);
  r.product_names = std::move(products);
  r.avatar_hash = "h-" + r.purpose_color.value();
  r.vision_rx_od = "od";
  return r;
}

// The diff computed the plain way, from ordered maps that keep the last record of each key.
RecipientDiff ordered_reference(const std::vector<Recipient>& existing,
                                const std::vector<Recipient>& mapped) {
  std::map<std::string, const Recipient*> before;
  std::map<std::string, const Recipient*> after;
  for (const Recipient& r : existing) before[r.recipient_key] = &r;
  for (const Recipient& r : mapped) after[r.recipient_key] = &r;
  RecipientDiff expected;
  for (const auto& [k, r] : after) {
    const auto other = before.find(k);
    if (other == before.end()) {
      expected.new_keys.push_back(k);
    } else if (other->second->item_id != r->item_id ||
               other->second->discord_username != r->discord_username ||
               other->second->discord_user_id != r->discord_user_id) {
      expected.changed_keys.push_back(k);
    }
  }
  for (const auto& [k, r] : before) {
    if (!after.contains(k)) expected.removed_keys.push_back(k);
  }
  return expected;
}

struct DiffCase {
  std::string_view name;
  std::vector<Recipient> existing;
  std::vector<Recipient> mapped;
  RecipientDiff expected;
};

TC(classifies_keys) {
  const DiffCase cases[] = {
      {"both empty", {}, {}, {}},
      {"changed item id and username",
       {rec("old", "old-id", "v1")},
       {rec("old", "changed-id", "v2")},
       {.new_keys = {}, .changed_keys = {"old"}, .removed_keys = {}}},
      {"only username differs", {rec("k", "i", "a")}, {rec("k", "i", "b")}, {{}, {"k"}, {}}},
      {"only user id differs",
       {rec("k", "i", "u", "1")},
       {rec("k", "i", "u", "2")},
       {{}, {"k"}, {}}},
      {"other fields do not count",
       {with_extras(rec("k", "i", "u", "1"), "#ffffff", {"a"})},
       {with_extras(rec("k", "i", "u", "1"), "#e05050", {"b", "c"})},
       {}},
      {"absent user id differs from empty",
       {rec("k", "i", "u")},
       {rec("k", "i", "u", "")},
       {{}, {"k"}, {}}},
      {"empty user id differs from absent",
       {rec("k", "i", "u", "")},
       {rec("k", "i", "u")},
       {{}, {"k"}, {}}},
      {"absent username differs from empty", {rec("k", "i", "")}, {rec("k", "i")}, {{}, {"k"}, {}}},
      {"item ids differing in case", {rec("k", "Item")}, {rec("k", "item")}, {{}, {"k"}, {}}},
      {"keys differing in case are two recipients",
       {rec("Octo", "i")},
       {rec("octo", "i")},
       {{"octo"}, {}, {"Octo"}}},
      {"keys are not trimmed", {rec("k", "i")}, {rec("k ", "i")}, {{"k "}, {}, {"k"}}},
      {"new keys sorted",
       {},
       {rec("b", "1"), rec("a", "2"), rec("c", "3")},
       {{"a", "b", "c"}, {}, {}}},
      {"capitals first, prefix first",
       {},
       {rec("zeta", "1"), rec("alpha", "2"), rec("Zeta", "3"), rec("al", "4"), rec("Alpha", "5"),
        rec("a", "6")},
       {{"Alpha", "Zeta", "a", "al", "alpha", "zeta"}, {}, {}}},
      {"bytes compare unsigned",
       {},
       {rec("\xC3\xA9t\xC3\xA9", "1"), rec("~", "2"), rec("z", "3"), rec("\x7F", "4")},
       {{"z", "~", "\x7F", "\xC3\xA9t\xC3\xA9"}, {}, {}}},
      {"one mapped key listed once", {}, {rec("dup", "1"), rec("dup", "2")}, {{"dup"}, {}, {}}},
      {"one snapshot key listed once", {rec("dup", "1"), rec("dup", "2")}, {}, {{}, {}, {"dup"}}},
      {"one changed key listed once",
       {rec("dup", "1"), rec("dup", "1")},
       {rec("dup", "2"), rec("dup", "2")},
       {{}, {"dup"}, {}}},
      {"last snapshot record wins",
       {rec("k", "first", "u"), rec("k", "second", "u")},
       {rec("k", "second", "u")},
       {}},
      {"first snapshot record is not compared",
       {rec("k", "first", "u"), rec("k", "second", "u")},
       {rec("k", "first", "u")},
       {{}, {"k"}, {}}},
      {"last mapped record wins",
       {rec("k", "second", "u")},
       {rec("k", "first", "u"), rec("k", "second", "u")},
       {}},
      {"first mapped record is not compared",
       {rec("k", "first", "u")},
       {rec("k", "first", "u"), rec("k", "second", "u")},
       {{}, {"k"}, {}}},
      {"empty key removed first",
       {rec("b", "1"), rec("", "2"), rec("a", "3")},
       {},
       {{}, {}, {"", "a", "b"}}},
      {"empty key new", {}, {rec("x", "1"), rec("", "2")}, {{"", "x"}, {}, {}}},
      {"larger snapshot",
       {rec("a", "1"), rec("b", "1"), rec("c", "1"), rec("d", "1"), rec("e", "1")},
       {rec("b", "2"), rec("d", "1"), rec("f", "1")},
       {{"f"}, {"b"}, {"a", "c", "e"}}},
      {"larger mapped",
       {rec("b", "2"), rec("d", "1"), rec("f", "1")},
       {rec("a", "1"), rec("b", "1"), rec("c", "1"), rec("d", "1"), rec("e", "1")},
       {{"a", "c", "e"}, {"b"}, {"f"}}},
  };
  for (const DiffCase& c : cases) {
    casework::context note(c.name);
    casework::soft::eq(diff_recipients(c.existing, c.mapped), c.expected);
  }
}

TC(leaves_inputs_unchanged_and_is_repeatable) {
  std::vector<Recipient> existing;
  std::vector<Recipient> mapped;
  Keys expected_new;
  Keys expected_changed;
  Keys expected_removed;
  for (int i = 0; i < 300; ++i) {
    const std::string key = "user" + std::to_string(i);
    if (i % 3 != 0) existing.push_back(rec(key, "id" + std::to_string(i), "u"));
    if (i % 3 != 1) mapped.push_back(rec(key, "id" + std::to_string(i % 5 == 0 ? -i : i), "u"));
    if (i % 3 == 0) expected_new.push_back(key);
    if (i % 3 == 1) expected_removed.push_back(key);
    if (i % 3 == 2 && i % 5 == 0) expected_changed.push_back(key);
  }
  std::ranges::sort(expected_new);
  std::ranges::sort(expected_changed);
  std::ranges::sort(expected_removed);
  const std::vector<Recipient> existing_before = existing;
  const std::vector<Recipient> mapped_before = mapped;

  const RecipientDiff first = diff_recipients(existing, mapped);
  casework::soft::eq(first, (RecipientDiff{expected_new, expected_changed, expected_removed}));
  casework::soft::eq(diff_recipients(existing, mapped), first);
  casework::soft::eq(existing, existing_before);
  casework::soft::eq(mapped, mapped_before);
}

// Many records over few keys: every key is shared by several records on each side, so the
// index must keep the last of each and probes must tell keys with equal tags apart.
TC(agrees_with_an_ordered_reference_on_crowded_keys) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> key(0, 1999);
  std::uniform_int_distribution<int> small(0, 2);
  const auto make_side = [&](std::size_t count) {
    std::vector<Recipient> side;
    for (std::size_t i = 0; i < count; ++i) {
      const int id = small(rng);
      const int user_id = small(rng);  // absent, empty or "1"
      side.push_back(
          rec("key" + std::to_string(key(rng)), std::to_string(id),
              id == 2 ? std::nullopt : std::optional<std::string>("u"),
              user_id == 0 ? std::nullopt : std::optional<std::string>(user_id == 1 ? "" : "1")));
    }
    return side;
  };
  const std::vector<Recipient> existing = make_side(6000);
  const std::vector<Recipient> mapped = make_side(4000);

  const RecipientDiff expected = ordered_reference(existing, mapped);
  casework::soft::eq(diff_recipients(existing, mapped), expected);
  RecipientDiff swapped{expected.removed_keys, expected.changed_keys, expected.new_keys};
  casework::soft::eq(diff_recipients(mapped, existing), swapped);
}

struct Sides {
  std::vector<Recipient> existing;
  std::vector<Recipient> mapped;
};

// The diff of `sides`, computed on a thread of its own, or nothing when it has not returned
// within `limit`: a key index without a free slot makes the probe for a key that it lacks go
// round for ever, and that must fail the test rather than hang the test program. A call that
// does not return is left running on the inputs it shares, until the program ends.
std::optional<RecipientDiff> diff_within(std::shared_ptr<const Sides> sides,
                                         std::chrono::seconds limit) {
  auto result = std::make_shared<std::promise<RecipientDiff>>();
  std::future<RecipientDiff> done = result->get_future();
  std::thread worker(
      [sides, result] { result->set_value(diff_recipients(sides->existing, sides->mapped)); });
  if (done.wait_for(limit) != std::future_status::ready) {
    worker.detach();
    return std::nullopt;
  }
  worker.join();
  return done.get();
}

// Sizes on both sides of the powers of two, where a key index steps up to its next size. Where
// the two sides share no key, an index sized too small for its keys fills up, and the probe
// for a key it lacks then never meets a free slot.
TC(agrees_with_an_ordered_reference_around_each_index_size) {
  struct Shape {
    std::string_view name;
    std::size_t fewer_existing;  // the snapshot has n minus this many records
    std::size_t fewer_mapped;
    bool shared;  // the mapped keys are the snapshot's, else none of them
  };
  constexpr Shape kShapes[] = {
      {"disjoint keys", 0, 0, false},
      {"disjoint keys, larger snapshot", 0, 1, false},
      {"disjoint keys, larger mapped side", 1, 0, false},
      {"shared keys", 0, 0, true},
      {"shared keys, larger snapshot", 0, 1, true},
  };
  constexpr std::size_t kSizes[] = {15, 16, 17, 31, 32, 33, 4095, 4096, 4097};
  constexpr std::chrono::seconds limit(10);  // each call takes milliseconds
  for (const std::size_t n : kSizes) {
    for (const Shape& shape : kShapes) {
      casework::context note(std::to_string(n) + " records, " + std::string(shape.name));
      auto sides = std::make_shared<Sides>();
      for (std::size_t i = 0; i + shape.fewer_existing < n; ++i) {
        sides->existing.push_back(
            rec("key" + std::to_string(i), "id" + std::to_string(i), "u", "1"));
      }
      for (std::size_t i = 0; i + shape.fewer_mapped < n; ++i) {
        // Of the shared keys, every third has another item_id and every fifth no user id.
        sides->mapped.push_back(rec((shape.shared ? "key" : "new") + std::to_string(i),
                                    "id" + std::to_string(i % 3 == 0 ? n + i : i), "u",
                                    i % 5 == 0 ? std::nullopt : std::optional<std::string>("1")));
      }
      const std::optional<RecipientDiff> diff = diff_within(sides, limit);
      if (!diff) {
        casework::fail("diff_recipients did not return within " + std::to_string(limit.count()) +
                       " s; the cases after this one were not tried");
      }
      const RecipientDiff expected = ordered_reference(sides->existing, sides->mapped);
      casework::soft::eq(diff->new_keys, expected.new_keys);
      casework::soft::eq(diff->changed_keys, expected.changed_keys);
      casework::soft::eq(diff->removed_keys, expected.removed_keys);
    }
  }
}

}  // namespace
}  // namespace diff
