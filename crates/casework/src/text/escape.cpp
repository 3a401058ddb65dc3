// Backslash escaping: the one walk that writes a text for a quoted form (or a bare one).
#include "text/escape.hpp"

#include "text/utf8.hpp"

namespace casework::text {
namespace {

bool is_control(char32_t code, bool c1_controls) {
  return code < 0x20 || code == 0x7F || (c1_controls && code >= 0x80 && code <= 0x9F);
}

bool is_no_character(char32_t code) {
  return (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
}

// Appends the escape `table` gives `code`; false, with nothing appended, when
// `code` is written as it is.
bool append_escape(std::string& out, char32_t code, const EscapeTable& table) {
  if (table.quote && (code == *table.quote || code == '\\')) {
    out += '\\';
    out += static_cast<char>(code);
    return true;
  }
  for (const NamedEscape& named : table.named) {
    if (named.code_point == code) {
      out += named.text;
      return true;
    }
  }
  if (!is_control(code, table.c1_controls) && !is_no_character(code)) return false;
  out += table.numeric.prefix;
  append_hex(out, code, table.numeric.digits);
  out += table.numeric.suffix;
  return true;
}

}  // namespace

bool is_control_character(char32_t code) { return is_control(code, true); }

void append_hex(std::string& out, std::uint32_t value, std::size_t digits) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  // Eight digits hold any 32-bit value. They are collected lowest first and written out backwards:
  // 0x1b with `digits` 4 is stored as "b1", gets two zeros, and comes out as "001b".
  char buffer[8];
  std::size_t n = 0;
  do {
    buffer[n++] = kHex[value & 0xFU];
    value >>= 4U;
  } while (value != 0);
  for (std::size_t pad = n; pad < digits; ++pad) out += '0';
  while (n > 0) out += buffer[--n];
}

void append_escaped_character(std::string& out, char32_t code, const EscapeTable& table) {
  if (!append_escape(out, code, table)) append_utf8(out, code);
}

void append_escaped(std::string& out, std::string_view text, const EscapeTable& table) {
  while (!text.empty()) {
    const Sequence s = next_sequence(text);
    const std::string_view part = text.substr(0, s.length);
    // An ill-formed part is never decoded. A false from append_escape() means nothing was
    // appended, so the part goes in exactly once.
    if (!s.well_formed || !append_escape(out, code_point_of(part), table)) out += part;
    text.remove_prefix(s.length);
  }
}

}  // namespace casework::text
