// Times as the reports write them, and the colour a case's time takes.
#include "console/time_text.hpp"

#include <chrono>
#include <optional>
#include <string>

#include "casework/casework.hpp"

namespace time_text {
namespace {

using namespace casework::report;
using casework::TimeOptions;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The unit is always seconds, with zeros filled in: 4 ms is "0.004s", and 75 seconds are not split
// into minutes.
TC(case_time_has_three_decimals) {
  casework::soft::eq(case_time_text(milliseconds(4)), "0.004s");
  casework::soft::eq(case_time_text(nanoseconds(0)), "0.000s");
  casework::soft::eq(case_time_text(milliseconds(1200)), "1.200s");
  // The third decimal is rounded: 1.2346 s gives 1.235, where cutting off would give 1.234.
  casework::soft::eq(case_time_text(nanoseconds(1'234'600'000)), "1.235s");
  casework::soft::eq(case_time_text(std::chrono::seconds(75)), "75.000s");
}

// One decimal fewer than for a case: 10 ms is "0.01s".
TC(suite_time_has_two_decimals) {
  casework::soft::eq(suite_time_text(milliseconds(10)), "0.01s");
  casework::soft::eq(suite_time_text(nanoseconds(0)), "0.00s");
  casework::soft::eq(suite_time_text(nanoseconds(1'234'567'890)), "1.23s");
}

// An empty expected colour means that the time is written uncoloured.
struct ColourCase {
  const char* label;
  casework::CaseKind kind;
  milliseconds time;
  std::optional<Colour> expected;
};

// Rows sit on and just below the limits to show that reaching one is enough: a unit case is plain
// at 49 ms, yellow at 50, still yellow at 99 and red at 100.
const ColourCase kThresholds[] = {
    {"unit at 49 ms", casework::CaseKind::unit, milliseconds(49), std::nullopt},
    {"unit at 50 ms", casework::CaseKind::unit, milliseconds(50), Colour::yellow},
    {"unit at 99 ms", casework::CaseKind::unit, milliseconds(99), Colour::yellow},
    {"unit at 100 ms", casework::CaseKind::unit, milliseconds(100), Colour::red},
    {"integration at 499 ms", casework::CaseKind::integration, milliseconds(499), std::nullopt},
    {"integration at 500 ms", casework::CaseKind::integration, milliseconds(500), Colour::yellow},
    {"integration at 1000 ms", casework::CaseKind::integration, milliseconds(1000), Colour::red},
    {"example at 9 ms", casework::CaseKind::example, milliseconds(9), std::nullopt},
    {"example at 15 ms", casework::CaseKind::example, milliseconds(15), Colour::yellow},
    {"example at 20 ms", casework::CaseKind::example, milliseconds(20), Colour::red},
};

// The table is named twice: rows() in the header supplies the rows and row() in the body picks the
// current one, so both must name the same table.
TC(colour_reaching_a_threshold_counts, casework::rows(kThresholds)) {
  const ColourCase& row = casework::row(kThresholds);
  TimeOptions options;
  // The first value is where yellow starts and the second where red starts. Only the example
  // limits are set here, so 15 ms is yellow and 20 ms red; the unit and integration rows rely on
  // the defaults of TimeOptions.
  options.example = {milliseconds(10), milliseconds(20)};
  casework::soft::eq(time_colour(options, row.kind, row.time), row.expected);
}

}  // namespace
}  // namespace time_text
