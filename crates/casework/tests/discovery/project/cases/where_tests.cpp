// where_tests: cases whose listing and failure report tell the file they are defined in.
#include "casework/casework.hpp"

TC(passes_here) {}
TC(fails_here, casework::should_fail) { casework::fail("fails on purpose"); }

int main(int argc, char** argv) { return casework::run_registered(argc, argv); }
