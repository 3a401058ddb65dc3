// casework_fixture_registry: TC()s in two files, run as FIXTURE_TABLE says: "registered" (or
// unset) through run_registered(); "unordered", "missing" or "duplicate" through run_static()
// with a table written out of name order, without two of the TC()s, or with a case twice.
#include "fixture_registry.hpp"

#include <array>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "casework/casework.hpp"
#include "fixture_clock.hpp"

TC(b_first_file) { std::cout << "b runs\n"; }

TC(d_first_file, casework::ignore) {}

int main(int argc, char** argv) {
  const casework::Case& a = fixture::kSecondFileCases[0];
  const casework::Case& c = fixture::kSecondFileCases[1];
  static const std::array unordered{d_first_file, a, c, b_first_file};
  static const std::array missing{d_first_file, b_first_file};
  static const std::array duplicate{a, b_first_file, c, d_first_file, b_first_file};

  const char* const setting = std::getenv("FIXTURE_TABLE");
  const std::string_view table = setting == nullptr ? "registered" : setting;
  if (table == "unordered") return fixture::run_with_fixture_clock(argc, argv, unordered);
  if (table == "missing") return fixture::run_with_fixture_clock(argc, argv, missing);
  if (table == "duplicate") return fixture::run_with_fixture_clock(argc, argv, duplicate);
  if (table != "registered") {
    std::cerr << "FIXTURE_TABLE: unknown table " << table << "\n";
    return 2;
  }
  return fixture::with_fixture_clock(
      [&](const casework::RunHooks& hooks) { return casework::run_registered(argc, argv, hooks); });
}
