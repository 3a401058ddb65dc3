/*
 * Paints single words through the ANSI, plain and output stylers and compares the exact bytes
 * written. Square brackets stand on both sides of each word, so a stray byte before or after it
 * fails the comparison too.
 */
#include "report/styler.hpp"

#include <gtest/gtest.h>

#include "casework/detail/environment.hpp"

#include <sstream>
#include <string>

namespace casework::report {
namespace {

std::string painted(const Styler& styler, std::string_view word, Colour colour) {
  std::ostringstream out;
  out << "[";
  styler.paint(out, word, colour);
  out << "]";
  return out.str();
}

TEST(AnsiStyler, SwitchesForegroundAndResets) {
  const auto styler = ansi_styler();
  // The number before the word picks the foreground (32 green, 31 red, 33 yellow), and the closing
  // 0 resets it so that later text is not coloured.
  EXPECT_EQ(painted(*styler, "ok", Colour::green), "[\x1b[32mok\x1b[0m]");
  EXPECT_EQ(painted(*styler, "FAILED", Colour::red), "[\x1b[31mFAILED\x1b[0m]");
  EXPECT_EQ(painted(*styler, "ignored", Colour::yellow), "[\x1b[33mignored\x1b[0m]");
}

TEST(PlainStyler, WritesTheWordOnly) {
  const auto styler = plain_styler();
  EXPECT_EQ(painted(*styler, "FAILED", Colour::red), "[FAILED]");
}

TEST(OutputStyler, NeverAndAutomaticWithoutCaptureOrWithNoColourArePlain) {
  // Whatever standard output is (a terminal or not): no escape sequences at all.
  FakeEnvironment xterm;
  xterm.set("TERM", "xterm-256color");
  // A copy of the xterm settings, so NO_COLOR is the only difference between the two environments.
  FakeEnvironment no_colour = xterm;
  no_colour.set("NO_COLOR", "1");
  EXPECT_EQ(painted(*output_styler(ColorSetting::never, true, xterm), "FAILED", Colour::red),
            "[FAILED]");
  EXPECT_EQ(painted(*output_styler(ColorSetting::never, false, xterm), "FAILED", Colour::red),
            "[FAILED]");
  // Without capture, case output may stand between report lines: no colour.
  EXPECT_EQ(painted(*output_styler(ColorSetting::automatic, false, xterm), "ok", Colour::green),
            "[ok]");
  EXPECT_EQ(painted(*output_styler(ColorSetting::automatic, true, no_colour), "ok", Colour::green),
            "[ok]");
}

}  // namespace
}  // namespace casework::report
