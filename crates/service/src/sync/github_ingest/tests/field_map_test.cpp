// Field maps: unique names, lookups, inserts and removals at small and indexed sizes, equality.
#include "github_ingest/field_map.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace service::sync::github_ingest {
namespace {

using namespace std::string_literals;

std::string name_of(std::size_t i) { return "field " + std::to_string(i); }

TEST(FieldMap, BracedListKeepsTheFirstOfRepeatedNames) {
  const FieldMap fields = {{"Title", "first"}, {"Purpose", "p"}, {"Title", "second"}};
  EXPECT_EQ(fields.size(), 2U);
  ASSERT_NE(fields.value_of("Title"), nullptr);
  EXPECT_EQ(*fields.value_of("Title"), "first");
  EXPECT_EQ(fields.find("Purpose")->second, "p");
  EXPECT_EQ(fields.find("purpose"), fields.end());
  EXPECT_FALSE(fields.contains("Title\0"s));
}

// Sizes on both sides of the point where the map starts keeping an index.
class FieldMapSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FieldMapSizes, FindsEveryNameAndNoOther) {
  const std::size_t count = GetParam();
  FieldMap fields;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [it, added] = fields.emplace(name_of(i), "v" + std::to_string(i));
    EXPECT_TRUE(added);
    EXPECT_EQ(it->first, name_of(i));
  }
  const auto [again, added] = fields.emplace(name_of(0), "other");
  EXPECT_FALSE(added);
  EXPECT_EQ(again->second, "v0");
  ASSERT_EQ(fields.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string* value = fields.value_of(name_of(i));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(*value, "v" + std::to_string(i));
  }
  EXPECT_FALSE(fields.contains(name_of(count)));
  EXPECT_FALSE(fields.contains("field"));
}

TEST_P(FieldMapSizes, EraseAndSubscriptKeepLookupsRight) {
  const std::size_t count = GetParam();
  FieldMap fields;
  for (std::size_t i = 0; i < count; ++i) fields[name_of(i)] = std::to_string(i);
  fields[name_of(0)] = "changed";
  EXPECT_EQ(fields.size(), count);
  EXPECT_EQ(fields.erase(name_of(1)), 1U);
  EXPECT_EQ(fields.erase(name_of(1)), 0U);
  EXPECT_EQ(fields.size(), count - 1);
  EXPECT_FALSE(fields.contains(name_of(1)));
  EXPECT_EQ(*fields.value_of(name_of(0)), "changed");
  for (std::size_t i = 2; i < count; ++i) {
    ASSERT_NE(fields.value_of(name_of(i)), nullptr) << i;
    EXPECT_EQ(*fields.value_of(name_of(i)), std::to_string(i));
  }
  fields.emplace(name_of(1), "back");
  EXPECT_EQ(*fields.value_of(name_of(1)), "back");
}

TEST_P(FieldMapSizes, EqualityIgnoresOrder) {
  const std::size_t count = GetParam();
  FieldMap forward;
  FieldMap backward;
  for (std::size_t i = 0; i < count; ++i) {
    forward.emplace(name_of(i), std::to_string(i));
    backward.emplace(name_of(count - 1 - i), std::to_string(count - 1 - i));
  }
  EXPECT_EQ(forward, backward);
  FieldMap copy = forward;
  EXPECT_EQ(copy, forward);
  copy[name_of(count - 1)] = "different";
  EXPECT_NE(copy, forward);
  copy.erase(name_of(count - 1));
  EXPECT_NE(copy, forward);
  copy.emplace("another", std::to_string(count - 1));
  EXPECT_NE(copy, forward);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FieldMapSizes,
                         ::testing::Values(2, FieldMap::kLinearLimit, FieldMap::kLinearLimit + 1,
                                           FieldMap::kLinearLimit + 2, 1000));

}  // namespace
}  // namespace service::sync::github_ingest
