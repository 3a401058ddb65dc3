#include "report/styler.hpp"

#include <gtest/gtest.h>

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
  EXPECT_EQ(painted(*styler, "ok", Colour::green), "[\x1b[32mok\x1b[0m]");
  EXPECT_EQ(painted(*styler, "FAILED", Colour::red), "[\x1b[31mFAILED\x1b[0m]");
  EXPECT_EQ(painted(*styler, "ignored", Colour::yellow), "[\x1b[33mignored\x1b[0m]");
}

TEST(PlainStyler, WritesTheWordOnly) {
  const auto styler = plain_styler();
  EXPECT_EQ(painted(*styler, "FAILED", Colour::red), "[FAILED]");
}

TEST(ColourEnabled, SettingDecidesExceptForAutomatic) {
  EXPECT_TRUE(colour_enabled(ColorSetting::always, true));
  EXPECT_TRUE(colour_enabled(ColorSetting::always, false));
  EXPECT_FALSE(colour_enabled(ColorSetting::never, true));
  EXPECT_FALSE(colour_enabled(ColorSetting::never, false));
  // Without capture, case output may stand between report lines: no colour.
  EXPECT_FALSE(colour_enabled(ColorSetting::automatic, false));
}

}  // namespace
}  // namespace casework::report
