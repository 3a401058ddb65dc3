// TC()s of a second translation unit, for registry_test.cpp and the program it runs: their names
// fall between those of registry_first_file_test.cpp, so that only sorting gives the name order.
#include "casework/checks.hpp"
#include "casework/define.hpp"

TC(registry_b_second_file) {}

TC(registry_d_second_file, casework::should_fail("left: 1")) { casework::eq(1, 2); }
