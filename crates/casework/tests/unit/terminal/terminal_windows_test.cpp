// Colour on Windows: redirected standard output gets ANSI sequences when asked and no automatic
// colour. The case only reads the standard output handle, so it may run beside any other.
#include <windows.h>

#include <sstream>
#include <string>

#include "casework/casework.hpp"
#include "casework/detail/environment.hpp"
#include "terminal/styler.hpp"

namespace terminal {
namespace {

using namespace casework::report;
using casework::ColorSetting;
using casework::FakeEnvironment;

bool stdout_is_console() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::string painted(const Styler& styler) {
  std::ostringstream out;
  styler.paint(out, "FAILED", Colour::red);
  return out.str();
}

TC(redirected_output_gets_ansi_sequences_and_no_automatic_colour) {
  if (stdout_is_console()) casework::skip("standard output is a console here");
  // TERM plays no part on Windows.
  FakeEnvironment dumb;
  dumb.set("TERM", "dumb");
  for (const FakeEnvironment& env : {FakeEnvironment(), dumb}) {
    casework::soft::eq(painted(*output_styler(ColorSetting::always, true, env)),
                       "\x1b[31mFAILED\x1b[0m");
    casework::soft::eq(painted(*output_styler(ColorSetting::always, false, env)),
                       "\x1b[31mFAILED\x1b[0m");
    casework::soft::eq(painted(*output_styler(ColorSetting::automatic, true, env)), "FAILED");
  }
}

}  // namespace
}  // namespace terminal
