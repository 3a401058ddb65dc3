// The entry of the unit tests of the fake project source and of the suite's case table.
#include "casework/casework.hpp"

int main(int argc, char** argv) { return casework::run_registered(argc, argv); }
