#include <windows.h>

#include <memory>
#include <ostream>

#include "terminal/styler.hpp"
#include "terminal/terminal.hpp"

namespace casework::report {
namespace {

[[nodiscard]] bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Colours through the console's text attributes: the foreground bits are
// switched for the word and the attributes found at start-up restored after.
class ConsoleStyler final : public Styler {
 public:
  ConsoleStyler(HANDLE console, WORD original) : console_(console), original_(original) {}

  void paint(std::ostream& out, std::string_view word, Colour colour) const override {
    // Text already in the stream must reach the console in the old colours.
    out.flush();
    SetConsoleTextAttribute(console_, attributes_for(colour));
    out << word;
    out.flush();
    SetConsoleTextAttribute(console_, original_);
  }

 private:
  [[nodiscard]] WORD attributes_for(Colour colour) const {
    WORD foreground = FOREGROUND_RED;
    switch (colour) {
      case Colour::green:
        foreground = FOREGROUND_GREEN;
        break;
      case Colour::red:
        foreground = FOREGROUND_RED;
        break;
      case Colour::yellow:
        foreground = FOREGROUND_RED | FOREGROUND_GREEN;
        break;
    }
    const WORD kept = original_ & static_cast<WORD>(~(FOREGROUND_RED | FOREGROUND_GREEN |
                                                      FOREGROUND_BLUE | FOREGROUND_INTENSITY));
    return static_cast<WORD>(kept | foreground | FOREGROUND_INTENSITY);
  }

  HANDLE console_;
  WORD original_;
};

}  // namespace

bool stdout_is_terminal() { return is_console(GetStdHandle(STD_OUTPUT_HANDLE)); }

std::unique_ptr<Styler> terminal_colours(const Environment& /*env*/) {
  HANDLE const handle = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (is_console(handle) && GetConsoleScreenBufferInfo(handle, &info) != 0) {
    return std::make_unique<ConsoleStyler>(handle, info.wAttributes);
  }
  return nullptr;
}

}  // namespace casework::report
