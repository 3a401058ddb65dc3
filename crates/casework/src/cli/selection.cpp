/*
 * Turns the table of cases into the selection a run works on. A case must pass the filters, the
 * skips and the expected-failure test before the ignored mode settles its ignore flag. What
 * remains is sorted by name, and the difference from the table is counted as filtered out.
 */
#include <algorithm>
#include <string_view>

#include "cli/invocation.hpp"

namespace casework::cli {
namespace {

// False for an empty list, so the caller tests for empty filters itself.
bool matches(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
  return std::ranges::any_of(patterns, [&](const std::string& pattern) {
    return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
  });
}

}  // namespace

Selection select_cases(std::span<const Case> table, const RunOptions& options) {
  Selection selection;
  for (const Case& c : table) {
    if (!options.filters.empty() && !matches(c.name, options.filters, options.exact)) continue;
    if (matches(c.name, options.skip, options.exact)) continue;
    if (options.exclude_expected_failures && c.expected_failure.expected) continue;
    bool ignore = c.ignore;
    switch (options.ignored) {
      case IgnoredMode::skip_ignored:
        break;
      case IgnoredMode::include_ignored:
        ignore = false;
        break;
      case IgnoredMode::only_ignored:
        // The continue leaves the switch and drops the case from the loop.
        if (!ignore) continue;
        ignore = false;
        break;
    }
    // Points into `table`, which must outlive the selection.
    selection.cases.push_back(SelectedCase{.desc = &c, .ignore = ignore});
  }
  // Name order whatever order the table was written in: string_view compares
  // bytes as unsigned values, which is the order the help calls alphabetical.
  std::ranges::stable_sort(selection.cases, {}, [](const SelectedCase& c) { return c.desc->name; });
  selection.filtered_out = table.size() - selection.cases.size();
  return selection;
}

}  // namespace casework::cli
