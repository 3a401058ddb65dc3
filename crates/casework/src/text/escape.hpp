// Backslash escaping: the one walk that writes a text for a quoted form (or a bare one), and the
// table that says how each form escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace casework::text {

// A character with an escape of its own, as "\\n" for U+000A; a form that
// keeps a control character as it is names it with itself.
struct NamedEscape {
  char32_t code_point;
  std::string_view text;
};

// A character escaped by its value: `prefix`, the value in lowercase hex
// digits (at least `digits` of them, zeros in front), `suffix`.
struct NumericEscape {
  std::string_view prefix;
  std::size_t digits;
  std::string_view suffix;
};

// What differs between the forms. A quoted form writes its quote and the
// backslash with a backslash before them; a bare form (no `quote`) writes
// both as they are. Then come the named escapes; every other control
// character (U+0000 to U+001F, U+007F, and U+0080 to U+009F where
// `c1_controls`), and any value that is no character (a surrogate, or past
// U+10FFFF), is written in the `numeric` form. Everything else is written as
// it is, in UTF-8.
struct EscapeTable {
  std::optional<char32_t> quote;
  std::span<const NamedEscape> named;
  NumericEscape numeric;
  bool c1_controls;
};

// Whether `code` is a control character: C0 (U+0000 to U+001F), DEL (U+007F)
// or C1 (U+0080 to U+009F).
[[nodiscard]] bool is_control_character(char32_t code);

// Appends `code` as `table` writes it.
void append_escaped_character(std::string& out, char32_t code, const EscapeTable& table);

// Appends `text`, read as UTF-8, as `table` writes each of its characters; an
// ill-formed part is written as it is.
void append_escaped(std::string& out, std::string_view text, const EscapeTable& table);

// Appends `value` in lowercase hex digits, at least `digits` of them.
void append_hex(std::string& out, std::uint32_t value, std::size_t digits);

}  // namespace casework::text
