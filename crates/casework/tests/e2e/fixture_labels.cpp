// casework_fixture_labels: cases per row and per type whose labels the harness refuses at
// start-up (an empty label, a label with a control character, a label twice), beside a case per
// row that would be fine.
#include <array>
#include <string_view>

#include "casework/casework.hpp"

struct Named {
  std::string_view name;
};
struct Labelled {
  std::string_view label;
  int value;
};

constexpr Named kNamed[] = {{"first"},         {""},           {"first"}, {"last"}, {"first"},
                            {"clear \x1b[2J"}, {"two\nlines"}, {"tab\t"}};
constexpr Labelled kLabelled[] = {{"a", 1}, {"b", 2}};
constexpr int kBare[] = {7, 8};

TC(rows_with_bad_names, casework::rows(kNamed)) {}

TC(rows_labelled_well, casework::rows(kLabelled)) {}

TC(rows_by_function, casework::rows(kBare, [](int v) { return v == 7 ? "same" : "same"; })) {}

TC(types_twice, casework::types<int, long, int>) {}

constexpr std::array kCases{rows_by_function, rows_labelled_well, rows_with_bad_names, types_twice};

int main(int argc, char** argv) { return casework::run_static(argc, argv, kCases); }
