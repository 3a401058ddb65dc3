// One case that fails on purpose, built only into the guard copies of unit-test programs: the
// program must then fail with status 101 and name this case.
#include "casework/casework.hpp"

namespace guard {
TC(this_case_fails_on_purpose) { casework::eq(1 + 1, 3); }
}  // namespace guard
