// The entry of the module's unit-test program: every case defined in this directory.
#include "casework/casework.hpp"

int main(int argc, char** argv) { return casework::run_registered(argc, argv); }
