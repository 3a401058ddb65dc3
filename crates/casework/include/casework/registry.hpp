// The case registry: every TC() of the program, recorded at start-up.
#pragma once

#include <vector>

#include "casework/case.hpp"

namespace casework {

// Every case that a TC() linked into the program defines, sorted by name
// (byte-wise; cases of one name by source path, then line and column), as
// the TC()s wrote them: a case over rows or types is one descriptor here, and
// a case inside a namespace has its bare name; run_static() and
// run_registered() name and expand them when they start. The
// registrations happen while the program's static objects are initialised,
// before main() starts; the order in which translation units are initialised
// does not matter.
[[nodiscard]] std::vector<Case> registered_cases();

}  // namespace casework
