/*
 * Builds JSON by joining strings, without a tree in between. Values are made first: text is
 * repaired to UTF-8, escaped and quoted, and durations become plain decimals. The typed members of
 * JsonObject all go through raw, which alone places separators and keys, and str adds the braces
 * at the end.
 */
#include "report/json_text.hpp"

#include <array>
#include <charconv>
#include <string>
#include <system_error>

#include "text/escape.hpp"
#include "text/utf8.hpp"

namespace casework::report {

namespace {

// JSON names five control characters and writes the others as \u00XX; it
// leaves U+0080 to U+009F as they are.
constexpr text::NamedEscape kNamedEscapes[] = {
    {0x08, "\\b"}, {0x09, "\\t"}, {0x0A, "\\n"}, {0x0C, "\\f"}, {0x0D, "\\r"}};
constexpr text::EscapeTable kJsonEscapes = {.quote = '"',
                                            .named = kNamedEscapes,
                                            .numeric = {.prefix = "\\u", .digits = 4, .suffix = ""},
                                            .c1_controls = false};

}  // namespace

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  text::append_escaped(out, text, kJsonEscapes);
  return out;
}

// The outer quotes are added after the escaping, which would otherwise put backslashes before them
// too.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  out.append(json_escape(text::lossy_utf8(text)));
  out.push_back('"');
  return out;
}

std::string json_seconds(std::chrono::nanoseconds duration) {
  // 1'500'000'000 ns becomes 1.5 and is written "1.5".
  const double seconds = static_cast<double>(duration.count()) / 1e9;
  // Fixed form without a precision gives the shortest round-trip digits;
  // 400 characters hold any finite double written out in full.
  std::array<char, 400> buffer{};
  // to_chars ignores the locale, so the decimal separator is a point everywhere, as JSON demands.
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                       std::chars_format::fixed);
  // Falling back to "0" keeps the member valid JSON.
  if (ec != std::errc{}) return "0";
  return std::string(buffer.data(), end);
}

// The value goes in unchecked, so the caller must pass valid JSON. Keys are not compared with
// earlier ones: adding a key twice writes it twice. After number("a", 1) and boolean("b", true)
// the members read "a": 1, "b": true.
JsonObject& JsonObject::raw(std::string_view key, std::string_view value) {
  if (!members_.empty()) members_.append(", ");
  members_.append(json_string(key));
  members_.append(": ");
  members_.append(value);
  return *this;
}

JsonObject& JsonObject::text(std::string_view key, std::string_view text) {
  return raw(key, json_string(text));
}

JsonObject& JsonObject::number(std::string_view key, std::uint64_t value) {
  return raw(key, std::to_string(value));
}

JsonObject& JsonObject::boolean(std::string_view key, bool value) {
  return raw(key, value ? "true" : "false");
}

std::string JsonObject::str() const {
  if (members_.empty()) return "{ }";
  return "{ " + members_ + " }";
}

}  // namespace casework::report
