// What the harness shows of texts it did not write on a console: control characters escaped.
#include "text/console_escape.hpp"

#include "text/escape.hpp"
#include "text/utf8.hpp"

namespace casework::text {
namespace {

// The escapes of check values (render_text()), without the quotes: what is
// written in place of a control character reads the same in a check's
// values and around them.
constexpr NamedEscape kLineNames[] = {{'\t', "\\t"}, {'\r', "\\r"}, {'\n', "\\n"}, {'\0', "\\0"}};
constexpr EscapeTable kLine = {.quote = std::nullopt,
                               .named = kLineNames,
                               .numeric = {.prefix = "\\u{", .digits = 1, .suffix = "}"},
                               .c1_controls = true};

constexpr NamedEscape kLinesNames[] = {{'\t', "\t"}, {'\r', "\\r"}, {'\n', "\n"}, {'\0', "\\0"}};
constexpr EscapeTable kLines = [] {
  EscapeTable table = kLine;
  table.named = kLinesNames;
  return table;
}();

std::string escaped(std::string_view text, const EscapeTable& table) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, lossy_utf8(text), table);
  return out;
}

}  // namespace

bool has_control_character(std::string_view text) {
  while (!text.empty()) {
    const Sequence s = next_sequence(text);
    if (s.well_formed && is_control_character(code_point_of(text.substr(0, s.length)))) {
      return true;
    }
    text.remove_prefix(s.length);
  }
  return false;
}

std::string console_line(std::string_view text) { return escaped(text, kLine); }

std::string console_lines(std::string_view text) { return escaped(text, kLines); }

}  // namespace casework::text
