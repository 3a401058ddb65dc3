/*
 * Paints one red word through output_styler() and expects ANSI sequences under `always`, with or
 * without capture, and the bare word under `automatic`. The test skips itself when standard output
 * is a console.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>
#include <string>

#include "casework/detail/environment.hpp"
#include "report/styler.hpp"

namespace casework::report {
namespace {

// GetConsoleMode() fails for a handle that is not a console, so a redirected standard output gives
// false.
bool stdout_is_console() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::string painted(const Styler& styler) {
  std::ostringstream out;
  styler.paint(out, "FAILED", Colour::red);
  return out.str();
}

TEST(OutputStyler, RedirectedOutputGetsAnsiSequencesAndNoAutomaticColour) {
  if (stdout_is_console()) GTEST_SKIP() << "standard output is a console here";
  // TERM plays no part on Windows.
  FakeEnvironment dumb;
  dumb.set("TERM", "dumb");
  for (const FakeEnvironment& env : {FakeEnvironment(), dumb}) {
    EXPECT_EQ(painted(*output_styler(ColorSetting::always, true, env)), "\x1b[31mFAILED\x1b[0m");
    EXPECT_EQ(painted(*output_styler(ColorSetting::always, false, env)), "\x1b[31mFAILED\x1b[0m");
    EXPECT_EQ(painted(*output_styler(ColorSetting::automatic, true, env)), "FAILED");
  }
}

}  // namespace
}  // namespace casework::report
