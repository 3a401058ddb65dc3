// Texts on the console: which hold control characters, and how one line and a block of lines
// show them (escaped as check values are, lossy UTF-8, the backslash and quotes as they are).
#include "text/console_escape.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "casework/casework.hpp"

namespace console_escape {
namespace {

using namespace casework::text;
using namespace std::string_literals;

const std::string R = "\xEF\xBF\xBD";

struct ShownRow {
  const char* label;
  std::string text;
  std::string line;   // console_line()
  std::string lines;  // console_lines()
};

const ShownRow kShownRows[] = {
    {"empty", "", "", ""},
    {"plain, quotes and backslashes as they are", R"(say "it's" \n \u{1b})",
     R"(say "it's" \n \u{1b})", R"(say "it's" \n \u{1b})"},
    {"a window title and clearing the screen", "\x1b]0;pwned\x07\x1b[2J",
     "\\u{1b}]0;pwned\\u{7}\\u{1b}[2J", "\\u{1b}]0;pwned\\u{7}\\u{1b}[2J"},
    {"line breaks and tabs", "a\nb\tc\n", "a\\nb\\tc\\n", "a\nb\tc\n"},
    {"carriage return and NUL", "a\rb\0c"s, "a\\rb\\0c", "a\\rb\\0c"},
    {"every other C0 control and DEL", "\x01\x08\x0b\x0c\x1f\x7f",
     "\\u{1}\\u{8}\\u{b}\\u{c}\\u{1f}\\u{7f}", "\\u{1}\\u{8}\\u{b}\\u{c}\\u{1f}\\u{7f}"},
    {"C1 controls", "\xC2\x80\xC2\x85\xC2\x9B\xC2\x9F", "\\u{80}\\u{85}\\u{9b}\\u{9f}",
     "\\u{80}\\u{85}\\u{9b}\\u{9f}"},
    {"printable non-ASCII", "\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    // A lone C1 byte is no control character in UTF-8: it is replaced.
    {"ill-formed parts replaced", "a\xFF\x9B\xC2", "a" + R + R + R, "a" + R + R + R},
    // Escaping again changes nothing: what is shown holds no control character.
    {"shown already", "\\u{1b}[2J \\n", "\\u{1b}[2J \\n", "\\u{1b}[2J \\n"},
};

TC(console_shows_control_characters_escaped, casework::rows(kShownRows)) {
  const ShownRow& row = casework::row(kShownRows);
  casework::soft::eq(console_line(row.text), row.line);
  casework::soft::eq(console_lines(row.text), row.lines);
  casework::soft::eq(has_control_character(console_line(row.text)), false);
  casework::soft::eq(console_line(console_line(row.text)), row.line);
  casework::soft::eq(console_lines(console_lines(row.text)), row.lines);
}

// A control character reads the same on the console as in a check's values.
TC(controls_are_written_as_check_values_write_them) {
  for (std::uint32_t code = 0; code < 0xA0; ++code) {
    if (code >= 0x20 && code < 0x7F) continue;
    std::string text;
    if (code < 0x80) {
      text = std::string(1, static_cast<char>(code));
    } else {
      text = {static_cast<char>(0xC2), static_cast<char>(code)};
    }
    const casework::context at("code ", code);
    const std::string rendered = casework::render_text(text);
    casework::soft::eq(console_line(text), rendered.substr(1, rendered.size() - 2));
    casework::soft::eq(has_control_character(text), true);
  }
}

struct ControlRow {
  const char* label;
  std::string text;
  bool control;
};

const ControlRow kControlRows[] = {
    {"empty", "", false},
    {"plain", "plain_name::with spaces <and> \"quotes\"", false},
    {"printable non-ASCII", "caf\xC3\xA9 \xC2\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80", false},
    {"ill-formed bytes, a lone C1 byte among them", "\xFF\x9B\xC2 \xE2\x82", false},
    {"NUL", "a\0b"s, true},
    {"tab", "a\tb", true},
    {"line break at the end", "a\n", true},
    {"escape at the start", "\x1b[2J", true},
    {"DEL", "a\x7f", true},
    {"first C1", "a\xC2\x80", true},
    {"last C1", "a\xC2\x9F", true},
    {"first after C1", "a\xC2\xA0", false},
};

TC(finds_control_characters, casework::rows(kControlRows)) {
  const ControlRow& row = casework::row(kControlRows);
  casework::eq(has_control_character(row.text), row.control);
}

}  // namespace
}  // namespace console_escape
