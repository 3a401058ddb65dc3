/*
 * Checks how durations become text in seconds, and which colour a case's time gets from the two
 * thresholds of its kind. The test sets the thresholds for examples itself; the unit and
 * integration rows rest on the defaults of TimeOptions, so changing those defaults changes the
 * expected colours here.
 */
#include "report/time_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>

namespace casework::report {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(TimeText, CaseTimeHasThreeDecimals) {
  EXPECT_EQ(case_time_text(milliseconds(4)), "0.004s");
  EXPECT_EQ(case_time_text(nanoseconds(0)), "0.000s");
  EXPECT_EQ(case_time_text(milliseconds(1200)), "1.200s");
  // 1234.6 ms rounds up to 1.235; cutting off the digits would give 1.234.
  EXPECT_EQ(case_time_text(nanoseconds(1'234'600'000)), "1.235s");
  EXPECT_EQ(case_time_text(std::chrono::seconds(75)), "75.000s");
}

TEST(TimeText, SuiteTimeHasTwoDecimals) {
  EXPECT_EQ(suite_time_text(milliseconds(10)), "0.01s");
  EXPECT_EQ(suite_time_text(nanoseconds(0)), "0.00s");
  EXPECT_EQ(suite_time_text(nanoseconds(1'234'567'890)), "1.23s");
}

struct ColourCase {
  CaseKind kind;
  milliseconds time;
  std::optional<Colour> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ColourCase.
void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << static_cast<int>(c.kind) << " at " << c.time.count() << " ms";
}

class TimeColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TimeColourTest, ReachingAThresholdCounts) {
  TimeOptions options;
  // The first value starts yellow and the second red: 9 ms has no colour, 15 ms is yellow, 20 ms
  // is red.
  options.example = {milliseconds(10), milliseconds(20)};
  EXPECT_EQ(time_colour(options, GetParam().kind, GetParam().time), GetParam().expected)
      << static_cast<int>(GetParam().kind) << " " << GetParam().time.count();
}

// Neighbouring values such as 49 and 50 ms, or 99 and 100 ms, pin each unit bound as inclusive.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, TimeColourTest,
    ::testing::Values(ColourCase{CaseKind::unit, milliseconds(49), std::nullopt},
                      ColourCase{CaseKind::unit, milliseconds(50), Colour::yellow},
                      ColourCase{CaseKind::unit, milliseconds(99), Colour::yellow},
                      ColourCase{CaseKind::unit, milliseconds(100), Colour::red},
                      ColourCase{CaseKind::integration, milliseconds(499), std::nullopt},
                      ColourCase{CaseKind::integration, milliseconds(500), Colour::yellow},
                      ColourCase{CaseKind::integration, milliseconds(1000), Colour::red},
                      ColourCase{CaseKind::example, milliseconds(9), std::nullopt},
                      ColourCase{CaseKind::example, milliseconds(15), Colour::yellow},
                      ColourCase{CaseKind::example, milliseconds(20), Colour::red}));

}  // namespace
}  // namespace casework::report
