/*
 * Checks a case table through a list of pointers sorted by name, which is built first because both
 * searches rest on it: equal names are found as neighbours, and registered cases are looked up by
 * bisection. The texts of the two searches are joined, duplicates first, so one run tells all
 * problems at once. An empty text means success.
 */
#include "exec/table_check.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace casework::exec {
namespace {

std::string location(const Case& c) {
  return std::string(c.source_path) + ":" + std::to_string(c.start_line);
}

// The descriptors of `table` sorted by name; one name keeps the table's order.
std::vector<const Case*> sorted_by_name(std::span<const Case> table) {
  std::vector<const Case*> by_name;
  // The pointers lead into the caller's table, so the list is good only as long as that table is.
  by_name.reserve(table.size());
  for (const Case& c : table) by_name.push_back(&c);
  std::ranges::stable_sort(by_name, {}, [](const Case* c) { return c->name; });
  return by_name;
}

// Each name that more than one descriptor has, in name order, with the
// locations of those descriptors in table order.
std::string duplicated_names(const std::vector<const Case*>& by_name) {
  std::string text;
  for (auto first = by_name.begin(); first != by_name.end();) {
    const std::string_view name = (*first)->name;
    // `last` ends the run of equal names that starts at `first`: for a, a, b the runs have lengths
    // 2 and 1, and only the first is reported.
    const auto last =
        std::find_if(first, by_name.end(), [name](const Case* c) { return c->name != name; });
    if (last - first > 1) {
      text += "error: more than one case is named `" + std::string(name) + "`:";
      for (auto it = first; it != last; ++it) {
        text += (it == first ? " " : ", ") + location(**it);
      }
      text += "\n";
    }
    first = last;
  }
  return text;
}

std::string missing_cases(const std::vector<const Case*>& by_name,
                          std::span<const Case> registered) {
  std::string text;
  for (const Case& r : registered) {
    const auto same_name =
        std::ranges::equal_range(by_name, r.name, {}, [](const Case* c) { return c->name; });
    // The name alone does not prove the case present: another case may bear it. Among duplicates,
    // one with the same body is enough.
    const bool held =
        std::ranges::any_of(same_name, [&r](const Case* c) { return c->body == r.body; });
    if (!held) {
      text += "error: case `" + std::string(r.name) + "` at " + location(r) +
              " is defined with TC() but missing from the case table\n";
    }
  }
  return text;
}

}  // namespace

std::expected<void, std::string> check_table(std::span<const Case> table,
                                             std::span<const Case> registered) {
  const std::vector<const Case*> by_name = sorted_by_name(table);
  std::string text = duplicated_names(by_name) + missing_cases(by_name, registered);
  if (!text.empty()) return std::unexpected(std::move(text));
  return {};
}

}  // namespace casework::exec
