// How values appear in check failure messages: texts, characters, numbers, addresses, units.
#include "casework/render.hpp"
#include "checks/render_texts.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace casework {
namespace {

void append_code_escape(std::string& out, std::uint32_t code) {
  static constexpr char digits[] = "0123456789abcdef";
  char buffer[8];
  std::size_t n = 0;
  do {
    buffer[n++] = digits[code & 0xF];
    code >>= 4;
  } while (code != 0);
  out += "\\u{";
  while (n > 0) out += buffer[--n];
  out += '}';
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// One code point inside `quote`s, with the escapes of render_text. Values that
// are no character (surrogates, beyond U+10FFFF) are escaped like controls.
void append_code_point(std::string& out, std::uint32_t code, char quote) {
  if (code == static_cast<unsigned char>(quote) || code == '\\') {
    out += '\\';
    out += static_cast<char>(code);
    return;
  }
  switch (code) {
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\0':
      out += "\\0";
      return;
    default:
      break;
  }
  const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
  const bool no_character = (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
  if (control || no_character) {
    append_code_escape(out, code);
  } else {
    append_utf8(out, code);
  }
}

template <class Float>
std::string shortest(Float value) {
  char buffer[128];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "?";
  return std::string(buffer, end);
}

}  // namespace

std::string render_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    switch (byte) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      append_code_escape(out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<std::uint8_t>(text[i + 1]) >= 0x80 &&
               static_cast<std::uint8_t>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the second block of control characters.
      append_code_escape(out, static_cast<std::uint8_t>(text[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += '"';
  return out;
}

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
  if (code_unit_of_utf8 && value >= 0x80) {
    // A byte of a longer sequence is no character on its own.
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\x{";
    out += digits[(value >> 4) & 0xF];
    out += digits[value & 0xF];
    out += '}';
  } else {
    append_code_point(out, value, '\'');
  }
  out += '\'';
  return out;
}

std::string render_text_utf16(std::u16string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    append_code_point(out, code, '"');
  }
  out += '"';
  return out;
}

std::string render_text_utf32(std::u32string_view text) {
  std::string out = "\"";
  for (const char32_t code : text) append_code_point(out, code, '"');
  out += '"';
  return out;
}

std::string render_floating(float value) { return shortest(value); }
std::string render_floating(double value) { return shortest(value); }
std::string render_floating(long double value) { return shortest(value); }

std::string render_address(std::uintptr_t address) {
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
  static constexpr Unit units[] = {
      {1, 1'000'000'000, "ns"}, {1, 1'000'000, "us"}, {1, 1'000, "ms"}, {1, 1, "s"},
      {60, 1, "min"},           {3600, 1, "h"},       {86400, 1, "d"},  {604800, 1, "w"},
  };
  for (const Unit& unit : units) {
    if (unit.num == num && unit.den == den) return std::string(unit.symbol);
  }
  // Any other period: its ratio of seconds, as in 5[1/30]s.
  std::string out = "[" + std::to_string(num);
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

std::string stream_text(void (*write)(std::ostream& out, const void* value), const void* value) {
  std::ostringstream out;
  write(out, value);
  return std::move(out).str();
}

std::string_view type_name_in(std::string_view signature) {
  std::size_t start = std::string_view::npos;
  static constexpr std::string_view markers[] = {"[with T = ", "[T = "};
  for (const std::string_view marker : markers) {
    const std::size_t at = signature.find(marker);
    if (at != std::string_view::npos) {
      start = at + marker.size();
      break;
    }
  }
  if (start == std::string_view::npos) return "an unnamed type";
  // Further template parameters follow after "; "; a type itself holds no ';'.
  std::size_t end = signature.find(';', start);
  if (end == std::string_view::npos) end = signature.rfind(']');
  if (end == std::string_view::npos || end <= start) return "an unnamed type";
  return signature.substr(start, end - start);
}

}  // namespace detail
}  // namespace casework
