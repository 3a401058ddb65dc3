// The case registry: a function-local list, so that it exists before the first
// registration whichever translation unit is initialised first.
#include "casework/registry.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

#include "casework/define.hpp"

namespace casework {
namespace {

std::vector<const Case*>& registrations() {
  static std::vector<const Case*> cases;
  return cases;
}

}  // namespace

void detail::register_case(const Case& c) { registrations().push_back(&c); }

std::vector<Case> registered_cases() {
  std::vector<Case> cases;
  cases.reserve(registrations().size());
  for (const Case* c : registrations()) cases.push_back(*c);
  std::ranges::sort(cases, [](const Case& a, const Case& b) {
    return std::tie(a.name, a.source_path, a.start_line, a.start_col) <
           std::tie(b.name, b.source_path, b.start_line, b.start_col);
  });
  return cases;
}

}  // namespace casework
