#include "cli/case_timeout.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace casework::cli {
namespace {

using std::chrono::nanoseconds;

struct Accepted {
  std::string text;
  long long nanos;  // 0: no limit
};

TEST(CaseTimeout, AcceptedValues) {
  const Accepted cases[] = {
      {"0", 0},
      {"0.0", 0},
      {"000", 0},
      {"2", 2'000'000'000},
      {"0.25", 250'000'000},
      {"1.5", 1'500'000'000},
      {"0.000000001", 1},
      {"0.0000000019", 1},  // past nanoseconds: cut off
      {"007", 7'000'000'000},
      {"1000000000", 1'000'000'000'000'000'000},
  };
  for (const Accepted& c : cases) {
    const auto parsed = parse_case_timeout(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    if (c.nanos == 0) {
      EXPECT_FALSE(parsed->has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed->has_value()) << c.text;
    EXPECT_EQ((*parsed)->limit, nanoseconds(c.nanos)) << c.text;
    EXPECT_EQ((*parsed)->seconds, c.text);
  }
}

TEST(CaseTimeout, RefusedValues) {
  for (const std::string text :
       {"", ".", "1.", ".5", "-1", "+1", "1e3", "1,5", " 1", "1 ", "inf", "0x10", "1.2.3",
        "1000000001", "99999999999999999999"}) {
    const auto parsed = parse_case_timeout(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error(), "CASEWORK_CASE_TIMEOUT is `" + text + "`, should be a number of seconds.");
  }
}

TEST(CaseTimeout, AbsentSettingIsNoLimit) {
  const FakeEnvironment env;
  const auto resolved = resolve_case_timeout(env);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_FALSE(resolved->has_value());
  FakeEnvironment set;
  set.set("CASEWORK_CASE_TIMEOUT", "3");
  EXPECT_EQ((*resolve_case_timeout(set))->limit, std::chrono::seconds(3));
}

}  // namespace
}  // namespace casework::cli
