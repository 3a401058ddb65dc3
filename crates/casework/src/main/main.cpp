// The ready-made entry of a test program: every case its files define with TC().
#include "casework/casework.hpp"

int main(int argc, char** argv) { return casework::run_registered(argc, argv); }
