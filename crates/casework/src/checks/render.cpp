// How values appear in check failure messages: texts, characters, numbers, addresses, units.
#include "casework/render.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "checks/render_texts.hpp"
#include "text/escape.hpp"

namespace casework {
namespace {

// Checks write texts in double quotes and characters in single quotes, with
// the escapes of C++ literals; control characters as \u{...}.
constexpr text::NamedEscape kNamedEscapes[] = {
    {'\t', "\\t"}, {'\r', "\\r"}, {'\n', "\\n"}, {'\0', "\\0"}};
constexpr text::EscapeTable kTextEscapes = {
    .quote = '"',
    .named = kNamedEscapes,
    .numeric = {.prefix = "\\u{", .digits = 1, .suffix = "}"},
    .c1_controls = true};
// Copies the text table and changes the quote alone, so both kinds of literal share the same named
// and numeric escapes.
constexpr text::EscapeTable kCharacterEscapes = [] {
  text::EscapeTable table = kTextEscapes;
  table.quote = '\'';
  return table;
}();

template <class Float>
std::string shortest(Float value) {
  // Without a precision, std::to_chars() gives the shortest text that reads back as the same
  // value, so 0.1 appears as "0.1". Should the buffer be too small, the result is "?".
  char buffer[128];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "?";
  return std::string(buffer, end);
}

}  // namespace

std::string render_text(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes may make the string grow further.
  out.reserve(text.size() + 2);
  out += '"';
  text::append_escaped(out, text, kTextEscapes);
  out += '"';
  return out;
}

// An empty list gives "[]", since the separator is written only before the second and later items.
std::string render_texts(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += render_text(texts[i]);
  }
  out += ']';
  return out;
}

namespace detail {

std::string render_character(std::uint32_t value, bool code_unit_of_utf8) {
  std::string out = "'";
  // Below 0x80 a UTF-8 code unit is a whole character and takes the other branch; 0x80 itself
  // comes out as '\x{80}'.
  if (code_unit_of_utf8 && value >= 0x80) {
    // A byte of a longer sequence is no character on its own.
    out += "\\x{";
    text::append_hex(out, value, 2);
    out += '}';
  } else {
    text::append_escaped_character(out, value, kCharacterEscapes);
  }
  out += '\'';
  return out;
}

std::string render_text_utf16(std::u16string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    // Joins a high surrogate only with a low one right after it; the bound is checked before the
    // next unit is read. A lone surrogate goes through with its own value.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
      // The low half has been used, so the loop must not show it again.
      ++i;
    }
    text::append_escaped_character(out, code, kTextEscapes);
  }
  out += '"';
  return out;
}

std::string render_text_utf32(std::u32string_view text) {
  std::string out = "\"";
  for (const char32_t code : text) text::append_escaped_character(out, code, kTextEscapes);
  out += '"';
  return out;
}

// Each width has its own overload because the shortest text depends on the type: 0.1f widened to
// double would show as 0.10000000149011612.
std::string render_floating(float value) { return shortest(value); }
std::string render_floating(double value) { return shortest(value); }
std::string render_floating(long double value) { return shortest(value); }

std::string render_address(std::uintptr_t address) {
  // Two hex digits for each byte hold the largest address. The prefix is added afterwards, and
  // address 0 gives "0x0".
  char buffer[2 + 2 * sizeof address];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, address, 16);
  if (error != std::errc()) return "?";
  return "0x" + std::string(buffer, end);
}

std::string duration_unit(std::intmax_t num, std::intmax_t den) {
  struct Unit {
    std::intmax_t num, den;
    std::string_view symbol;
  };
  static constexpr Unit kUnits[] = {
      {1, 1'000'000'000, "ns"}, {1, 1'000'000, "us"}, {1, 1'000, "ms"}, {1, 1, "s"},
      {60, 1, "min"},           {3600, 1, "h"},       {86400, 1, "d"},  {604800, 1, "w"},
  };
  for (const Unit& unit : kUnits) {
    // Compares the numbers as given, so the ratio must be in lowest terms, as the num and den of
    // std::ratio are: 1/1000 is "ms", but 2/2000 would not match.
    if (unit.num == num && unit.den == den) return std::string(unit.symbol);
  }
  // Any other period: its ratio of seconds, as in 5[1/30]s.
  std::string out = "[" + std::to_string(num);
  // A whole number of seconds drops the denominator, so 10/1 gives "[10]s".
  if (den != 1) out += "/" + std::to_string(den);
  return out + "]s";
}

std::string unshowable(std::string_view type, std::size_t size) {
  std::string out = "<value of type ";
  out += type;
  out += " (" + std::to_string(size) + (size == 1 ? " byte" : " bytes");
  out += ") cannot be shown; define debug_text(const ";
  out += type;
  out += "&)>";
  return out;
}

std::string render_integer(long long value) { return wide_integer_text(value); }
std::string render_integer(unsigned long long value) { return wide_integer_text(value); }

// The value travels as an untyped pointer, so write has to cast it back to the type it really
// points to.
std::string stream_text(void (*write)(std::ostream& out, const void* value), const void* value) {
  std::ostringstream out;
  write(out, value);
  return std::move(out).str();
}

// The result views the signature or a literal, so the signature's characters must outlive it. From
// "f() [with T = int; U = char]" it takes "int".
std::string_view type_name_in(std::string_view signature) {
  std::size_t start = std::string_view::npos;
  static constexpr std::string_view kMarkers[] = {"[with T = ", "[T = "};
  for (const std::string_view marker : kMarkers) {
    const std::size_t at = signature.find(marker);
    if (at != std::string_view::npos) {
      start = at + marker.size();
      break;
    }
  }
  if (start == std::string_view::npos) return "an unnamed type";
  // Further template parameters follow after "; "; a type itself holds no ';'.
  std::size_t end = signature.find(';', start);
  // Searches from the back because the type may contain brackets: "[T = int[3]]" has to give
  // "int[3]", while the first ']' would cut it short.
  if (end == std::string_view::npos) end = signature.rfind(']');
  // Covers a signature without a closing bracket as well as an empty name.
  if (end == std::string_view::npos || end <= start) return "an unnamed type";
  return signature.substr(start, end - start);
}

}  // namespace detail
}  // namespace casework
