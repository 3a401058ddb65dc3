// Colour: the ANSI and plain stylers, and the cases where the report's styler never colours.
#include "terminal/styler.hpp"

#include <sstream>
#include <string>

#include "casework/casework.hpp"
#include "casework/detail/environment.hpp"

namespace styler {
namespace {

using namespace casework::report;
using casework::FakeEnvironment;

std::string painted(const Styler& painter, std::string_view word, Colour colour) {
  std::ostringstream out;
  out << "[";
  painter.paint(out, word, colour);
  out << "]";
  return out.str();
}

TC(ansi_switches_foreground_and_resets) {
  const auto ansi = ansi_styler();
  casework::soft::eq(painted(*ansi, "ok", Colour::green), "[\x1b[32mok\x1b[0m]");
  casework::soft::eq(painted(*ansi, "FAILED", Colour::red), "[\x1b[31mFAILED\x1b[0m]");
  casework::soft::eq(painted(*ansi, "ignored", Colour::yellow), "[\x1b[33mignored\x1b[0m]");
}

TC(plain_writes_the_word_only) {
  const auto plain = plain_styler();
  casework::soft::eq(painted(*plain, "FAILED", Colour::red), "[FAILED]");
}

// Only settings that never look at standard output or at the terminal
// description: these cases may run beside any other.
TC(output_never_and_automatic_without_capture_or_with_no_colour_are_plain) {
  // Whatever standard output is (a terminal or not): no escape sequences at all.
  FakeEnvironment xterm;
  xterm.set("TERM", "xterm-256color");
  FakeEnvironment no_colour = xterm;
  no_colour.set("NO_COLOR", "1");
  casework::soft::eq(
      painted(*output_styler(casework::ColorSetting::never, true, xterm), "FAILED", Colour::red),
      "[FAILED]");
  casework::soft::eq(
      painted(*output_styler(casework::ColorSetting::never, false, xterm), "FAILED", Colour::red),
      "[FAILED]");
  // Without capture, case output may stand between report lines: no colour.
  casework::soft::eq(
      painted(*output_styler(casework::ColorSetting::automatic, false, xterm), "ok", Colour::green),
      "[ok]");
  casework::soft::eq(painted(*output_styler(casework::ColorSetting::automatic, true, no_colour),
                             "ok", Colour::green),
                     "[ok]");
}

}  // namespace
}  // namespace styler
