#include "run/table_check.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "text/console_escape.hpp"

namespace casework::run {
namespace {

std::string location(const Case& c) {
  return std::string(c.source_path) + ":" + std::to_string(c.start_line);
}

// A name as the errors show it: the name itself, unless it holds a control
// character, which the errors escape.
std::string shown(std::string_view name) { return text::console_line(name); }

// Each name that holds a control character, in table order: a terminal would
// act on it, and a line break in it would forge a line of the report or of
// the listing.
std::string names_with_controls(std::span<const Case> table) {
  std::string text;
  for (const Case& c : table) {
    if (!text::has_control_character(c.name)) continue;
    text += "error: case `" + shown(c.name) + "` at " + location(c) +
            " has a control character in its name\n";
  }
  return text;
}

// The descriptors of `table` sorted by name; one name keeps the table's order.
std::vector<const Case*> sorted_by_name(std::span<const Case> table) {
  std::vector<const Case*> by_name;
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
    const auto last =
        std::find_if(first, by_name.end(), [name](const Case* c) { return c->name != name; });
    if (last - first > 1) {
      text += "error: more than one case is named `" + shown(name) + "`:";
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
    const bool held =
        std::ranges::any_of(same_name, [&r](const Case* c) { return c->body == r.body; });
    if (!held) {
      text += "error: case `" + shown(r.name) + "` at " + location(r) +
              " is defined with TC() but missing from the case table\n";
    }
  }
  return text;
}

}  // namespace

std::expected<void, std::string> check_table(std::span<const Case> table,
                                             std::span<const Case> registered) {
  const std::vector<const Case*> by_name = sorted_by_name(table);
  std::string text =
      names_with_controls(table) + duplicated_names(by_name) + missing_cases(by_name, registered);
  if (!text.empty()) return std::unexpected(std::move(text));
  return {};
}

}  // namespace casework::run
