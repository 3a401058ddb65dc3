// Field maps: unique names, lookups, inserts and removals at small and indexed sizes, equality.
#include "github_ingest/field_map.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "casework/casework.hpp"

namespace field_map {
namespace {

using namespace service::sync::github_ingest;

using namespace std::string_literals;

// The cases fill a FieldMap under generated names such as "field 0" and "field 1", then check what
// lookups, inserts, removals and comparison give back. Values are built from the same number as
// the name, so a lookup that lands on a wrong entry shows up. Apart from the braced-list case, the
// cases run once for each size in kSizes, since a small map and an indexed one must behave alike.
std::string name_of(std::size_t i) { return "field " + std::to_string(i); }

TC(braced_list_keeps_the_first_of_repeated_names) {
  const FieldMap fields = {{"Title", "first"}, {"Purpose", "p"}, {"Title", "second"}};
  casework::soft::eq(fields.size(), 2U);
  // value_of returns a pointer, so it is compared with null before the next line dereferences it.
  casework::ne(fields.value_of("Title"), nullptr);
  casework::soft::eq(*fields.value_of("Title"), "first");
  casework::soft::eq(fields.find("Purpose")->second, "p");
  casework::soft::eq(fields.find("purpose"), fields.end());
  // The s suffix keeps the NUL as a sixth byte. A plain literal read as a C string would end there
  // and equal "Title".
  casework::soft::check(!(fields.contains("Title\0"s)), "!(fields.contains(\"Title\\0\"s))");
}

// Sizes on both sides of the point where the map starts keeping an index.
struct Size {
  std::string_view name;
  std::size_t count;
};
// Counts must stay at 2 or more, because the erase case expects "field 1" to exist.
constexpr Size kSizes[] = {
    {"2", 2},
    {"linear_limit", FieldMap::kLinearLimit},
    {"linear_limit_plus_1", FieldMap::kLinearLimit + 1},
    {"linear_limit_plus_2", FieldMap::kLinearLimit + 2},
    {"1000", 1000},
};

TC(finds_every_name_and_no_other, casework::rows(kSizes)) {
  const std::size_t count = casework::row(kSizes).count;
  FieldMap fields;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [it, added] = fields.emplace(name_of(i), "v" + std::to_string(i));
    casework::soft::check(added, "added");
    casework::soft::eq(it->first, name_of(i));
  }
  // Emplacing a taken name adds nothing and leaves the old value, so the iterator still shows
  // "v0".
  const auto [again, added] = fields.emplace(name_of(0), "other");
  casework::soft::check(!(added), "!(added)");
  casework::soft::eq(again->second, "v0");
  casework::eq(fields.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string* value = fields.value_of(name_of(i));
    casework::context note("field ", i);
    casework::ne(value, nullptr);
    casework::soft::eq(*value, "v" + std::to_string(i));
  }
  // With count 2 the stored names are "field 0" and "field 1", so "field 2" is the first unused
  // one. "field" is a prefix of every stored name and must not match.
  casework::soft::check(!(fields.contains(name_of(count))), "!(fields.contains(name_of(count)))");
  casework::soft::check(!(fields.contains("field")), "!(fields.contains(\"field\"))");
}

TC(erase_and_subscript_keep_lookups_right, casework::rows(kSizes)) {
  const std::size_t count = casework::row(kSizes).count;
  FieldMap fields;
  for (std::size_t i = 0; i < count; ++i) fields[name_of(i)] = std::to_string(i);
  fields[name_of(0)] = "changed";
  casework::soft::eq(fields.size(), count);
  // At kLinearLimit + 1 this removal brings the size down to kLinearLimit, and the emplace at the
  // end raises it again, so lookups are checked after crossing the limit both ways.
  casework::soft::eq(fields.erase(name_of(1)), 1U);
  casework::soft::eq(fields.erase(name_of(1)), 0U);
  casework::soft::eq(fields.size(), count - 1);
  casework::soft::check(!(fields.contains(name_of(1))), "!(fields.contains(name_of(1)))");
  casework::soft::eq(*fields.value_of(name_of(0)), "changed");
  for (std::size_t i = 2; i < count; ++i) {
    casework::context note("field ", i);
    casework::ne(fields.value_of(name_of(i)), nullptr);
    casework::soft::eq(*fields.value_of(name_of(i)), std::to_string(i));
  }
  fields.emplace(name_of(1), "back");
  casework::soft::eq(*fields.value_of(name_of(1)), "back");
}

TC(equality_ignores_order, casework::rows(kSizes)) {
  const std::size_t count = casework::row(kSizes).count;
  FieldMap forward;
  FieldMap backward;
  for (std::size_t i = 0; i < count; ++i) {
    forward.emplace(name_of(i), std::to_string(i));
    // With count 1000 this starts at "field 999" and ends at "field 0": the same pairs in opposite
    // order.
    backward.emplace(name_of(count - 1 - i), std::to_string(count - 1 - i));
  }
  casework::soft::eq(forward, backward);
  FieldMap copy = forward;
  casework::soft::eq(copy, forward);
  copy[name_of(count - 1)] = "different";
  casework::soft::ne(copy, forward);
  copy.erase(name_of(count - 1));
  casework::soft::ne(copy, forward);
  // The size matches again and the value is the one just removed, so the name alone makes the maps
  // differ.
  copy.emplace("another", std::to_string(count - 1));
  casework::soft::ne(copy, forward);
}

}  // namespace
}  // namespace field_map
