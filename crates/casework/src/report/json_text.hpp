// JSON text: escaping of strings and the writing of numbers for the JSON reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace casework::report {

// `text` escaped byte by byte for a JSON string: '"' and '\' get a
// backslash; 0x08, 0x09, 0x0A, 0x0C and 0x0D become \b \t \n \f \r; every other
// byte below 0x20, and 0x7F, becomes \u00XX (lowercase hex); all else passes.
[[nodiscard]] std::string json_escape(std::string_view text);

// A complete JSON string literal: the quoted, escaped lossy-UTF-8 form of
// `text` (so that no byte sequence can make the line invalid JSON).
[[nodiscard]] std::string json_string(std::string_view text);

// `duration` as seconds in plain decimal: the shortest digits that read back
// as the same double, never in exponent form, without a point when whole
// ("0", "2", "0.0123456").
[[nodiscard]] std::string json_seconds(std::chrono::nanoseconds duration);

// One JSON object on one line, members in the order added:
// `{ "key": value, "key": value }`. Keys are written as JSON strings.
class JsonObject {
 public:
  // A text member; `text` is escaped.
  JsonObject& text(std::string_view key, std::string_view text);
  // A member whose value is already JSON (a number, true, false).
  JsonObject& raw(std::string_view key, std::string_view value);
  JsonObject& number(std::string_view key, std::uint64_t value);
  JsonObject& boolean(std::string_view key, bool value);
  // "{ " + the members joined by ", " + " }" ("{ }" without members).
  [[nodiscard]] std::string str() const;

 private:
  std::string members_;
};

}  // namespace casework::report
