// casework_fixture_many: generated tables of printing cases (capture under parallel runs)
// and of trivial cases (the terse line wrap).
#include <array>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "casework/casework.hpp"
#include "fixture_clock.hpp"

namespace {

constexpr std::size_t kPrinting = 32;   // print_00 .. print_31
constexpr std::size_t kLines = 40;      // lines per stream and printing case
constexpr std::size_t kWrapping = 250;  // wrap_000 .. wrap_249
constexpr std::string_view kSourcePath = "crates/casework/tests/e2e/fixture_many.cpp";

// Never destroyed, like the table: cases left running when a run stops early
// (an output error, --fail-fast) still read them while the process exits.
std::array<std::string, kPrinting>& g_print_names = *new std::array<std::string, kPrinting>;

std::string numbered(std::string_view prefix, std::size_t n, int width) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%0*zu", width, n);
  return std::string(prefix) + digits;
}

// Writes "<name> out K" to stdout and "<name> err K" to stderr, alternately,
// yielding in between so that parallel cases interleave their writes.
template <std::size_t I>
void print_body() {
  const std::string& name = g_print_names[I];
  for (std::size_t k = 0; k < kLines; ++k) {
    std::cout << name << " out " << k << '\n';
    std::this_thread::yield();
    std::cerr << name << " err " << k << '\n';
    std::this_thread::yield();
  }
}

template <std::size_t... I>
constexpr std::array<casework::CaseBody, sizeof...(I)> print_bodies(std::index_sequence<I...>) {
  return {&print_body<I>...};
}

void trivial_body() {}

void wrap_failure_body() { casework::check(false, "wrap failure"); }  // WRAP_FAILURE_CHECK

casework::Case make_case(const std::string& name, casework::CaseBody body, std::size_t line) {
  casework::Case c;
  c.name = name;
  c.source_path = kSourcePath;
  c.start_line = line;
  c.start_col = 1;
  c.end_line = line;
  c.end_col = 1 + name.size();
  c.body = body;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr auto kBodies = print_bodies(std::make_index_sequence<kPrinting>{});
  // Names and the table live until the process ends (never destroyed); both
  // sorted by name.
  static std::vector<std::string>& wrap_names = *new std::vector<std::string>;
  for (std::size_t i = 0; i < kPrinting; ++i) g_print_names[i] = numbered("print_", i, 2);
  for (std::size_t i = 0; i < kWrapping; ++i) {
    wrap_names.push_back(numbered("wrap_", i, 3));
    if (i == 100) wrap_names.push_back("wrap_100_ignored");
    if (i == 150) wrap_names.push_back("wrap_150_fails");
  }
  static std::vector<casework::Case>& table = *new std::vector<casework::Case>;
  for (std::size_t i = 0; i < kPrinting; ++i) {
    table.push_back(make_case(g_print_names[i], kBodies[i], 1));
  }
  for (const std::string& name : wrap_names) {
    casework::Case c = make_case(name, &trivial_body, 1);
    if (name == "wrap_100_ignored") c.ignore = true;
    if (name == "wrap_150_fails") c.body = &wrap_failure_body;
    table.push_back(c);
  }
  return fixture::run_with_fixture_clock(argc, argv, table);
}
