#include "report/json_text.hpp"

#include <array>
#include <charconv>
#include <string>
#include <system_error>

#include "text/utf8.hpp"

namespace casework::report {

std::string json_escape(std::string_view text) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    switch (b) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case 0x08:
        out.append("\\b");
        break;
      case 0x09:
        out.append("\\t");
        break;
      case 0x0A:
        out.append("\\n");
        break;
      case 0x0C:
        out.append("\\f");
        break;
      case 0x0D:
        out.append("\\r");
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out.append("\\u00");
          out.push_back(kHex[b >> 4U]);
          out.push_back(kHex[b & 0x0FU]);
        } else {
          out.push_back(ch);
        }
    }
  }
  return out;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  out.append(json_escape(text::lossy_utf8(text)));
  out.push_back('"');
  return out;
}

std::string json_seconds(std::chrono::nanoseconds duration) {
  const double seconds = static_cast<double>(duration.count()) / 1e9;
  // Fixed form without a precision gives the shortest round-trip digits;
  // 400 characters hold any finite double written out in full.
  std::array<char, 400> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                       std::chars_format::fixed);
  if (ec != std::errc{}) return "0";
  return std::string(buffer.data(), end);
}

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
