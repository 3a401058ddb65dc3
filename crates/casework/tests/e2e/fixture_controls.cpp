// casework_fixture_controls: control characters in what cases say and print (a failure
// message, a context, a skip() reason, captured output, what() of an exception that ends the
// case's thread) and, with FIXTURE_TABLE=names, a case table whose static names hold them, which
// the harness refuses at start-up.
#include <array>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "casework/casework.hpp"
#include "fixture_clock.hpp"

using namespace std::string_view_literals;

namespace {

constexpr std::string_view kSourcePath = "crates/casework/tests/e2e/fixture_controls.cpp";

// What a terminal acts on: a window title (OSC ... BEL), clearing the screen
// and moving the cursor (CSI), the same as C1 controls, DEL, a carriage
// return, NUL.
constexpr std::string_view kHostile =
    "title \x1b]0;pwned\x07 clear \x1b[2J\x1b[H c1 \xc2\x9b"
    "2J nel \xc2\x85 del \x7f cr \r nul \0 end"sv;

}  // namespace

TC(fails_with_controls) {
  const casework::context where("in \x1b[31mred\x1b[0m");
  casework::soft::eq(std::string("esc \x1b"), std::string("esc"));
  casework::fail(std::string(kHostile) + "\nsecond line\tafter a tab");  // CONTROLS_FAIL
}

TC(passes_printing_controls) {
  std::cout << kHostile << "\n\tindented by a tab\n";
  std::cerr << "stderr \x1b[2J\n";
}

TC(skips_with_controls) { casework::skip(std::string(kHostile) + "\ntest result: ok. 99 passed"); }

namespace {

[[gnu::noinline]] void throw_hostile() { throw std::runtime_error(std::string(kHostile)); }

[[gnu::noinline]] void throw_hostile_through_noexcept() noexcept { throw_hostile(); }

}  // namespace

// The harness, not a check, words this failure: run on request.
TC(terminates_with_controls, casework::ignore) { throw_hostile_through_noexcept(); }

namespace {

void no_body() {}

// A descriptor of a static table, named `name`, standing at `line` of this file.
casework::Case named(std::string_view name, std::size_t line) {
  casework::Case c;
  c.name = name;
  c.source_path = kSourcePath;
  c.start_line = line;
  c.start_col = 1;
  c.end_line = line;
  c.end_col = 1 + name.size();
  c.body = no_body;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::array cases{fails_with_controls, passes_printing_controls, skips_with_controls,
                                terminates_with_controls};
  static const std::array names{
      fails_with_controls,
      named("title \x1b]0;pwned\x07", __LINE__),  // NAME_TITLE
      passes_printing_controls,
      named("forged\ntest result: ok. 99 passed", __LINE__),  // NAME_FORGED
      named("tab\there", __LINE__),                           // NAME_TAB
      named("fine_name", __LINE__),
      named("c1 \xc2\x9b and del \x7f", __LINE__),  // NAME_C1
      skips_with_controls,
      terminates_with_controls,
  };
  const char* const setting = std::getenv("FIXTURE_TABLE");
  const std::string_view table = setting == nullptr ? "cases" : setting;
  if (table == "names") return fixture::run_with_fixture_clock(argc, argv, names);
  if (table != "cases") {
    std::cerr << "FIXTURE_TABLE: unknown table " << table << "\n";
    return 2;
  }
  return fixture::run_with_fixture_clock(argc, argv, cases);
}
