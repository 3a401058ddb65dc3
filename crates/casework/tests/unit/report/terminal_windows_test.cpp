#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>
#include <string>

#include "report/styler.hpp"

namespace casework::report {
namespace {

bool stdout_is_console() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

TEST(TerminalStyler, RedirectedOutputGetsAnsiSequencesAndNoAutomaticColour) {
  if (stdout_is_console()) GTEST_SKIP() << "standard output is a console here";
  std::ostringstream out;
  terminal_styler()->paint(out, "FAILED", Colour::red);
  EXPECT_EQ(out.str(), "\x1b[31mFAILED\x1b[0m");
  EXPECT_FALSE(colour_enabled(ColorSetting::automatic, true));
  EXPECT_TRUE(colour_enabled(ColorSetting::always, true));
}

}  // namespace
}  // namespace casework::report
