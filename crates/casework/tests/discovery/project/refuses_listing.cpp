// refuses_listing: a test program whose listing fails with a message of its own.
#include <array>
#include <iostream>
#include <string_view>

#include "casework/casework.hpp"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--list") {
      std::cerr << "refuses_listing: the case table is not ready\n";
      return 101;
    }
  }
  return casework::run_static(argc, argv, std::array<casework::Case, 0>{});
}
