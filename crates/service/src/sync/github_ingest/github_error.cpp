// Construction and diagnostic rendering of GithubError.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "github_ingest/source.hpp"

namespace service::sync::github_ingest {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

void append_hex(std::string& out, std::uint32_t value) {
  char digits[8];
  std::size_t count = 0;
  do {
    digits[count++] = kHexDigits[value & 0xFU];
    value >>= 4U;
  } while (value != 0);
  while (count > 0) out.push_back(digits[--count]);
}

[[nodiscard]] bool is_continuation(unsigned char b) noexcept { return (b & 0xC0U) == 0x80U; }

// Length of the well-formed UTF-8 sequence that starts `text`, 0 when the first byte does not
// start one; `code_point` receives the decoded value.
[[nodiscard]] std::size_t decode_utf8(std::string_view text, std::uint32_t& code_point) noexcept {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = at(0);
  if (b0 < 0x80U) {
    code_point = b0;
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80U;  // allowed range of the second byte
  unsigned char high = 0xBFU;
  if (b0 >= 0xC2U && b0 <= 0xDFU) {
    length = 2;
    code_point = b0 & 0x1FU;
  } else if (b0 >= 0xE0U && b0 <= 0xEFU) {
    length = 3;
    code_point = b0 & 0x0FU;
    if (b0 == 0xE0U) low = 0xA0U;   // no overlong forms
    if (b0 == 0xEDU) high = 0x9FU;  // no surrogates
  } else if (b0 >= 0xF0U && b0 <= 0xF4U) {
    length = 4;
    code_point = b0 & 0x07U;
    if (b0 == 0xF0U) low = 0x90U;   // no overlong forms
    if (b0 == 0xF4U) high = 0x8FU;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(at(i))) return 0;
    code_point = (code_point << 6U) | (at(i) & 0x3FU);
  }
  return length;
}

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  while (!text.empty()) {
    std::uint32_t code_point = 0;
    const std::size_t length = decode_utf8(text, code_point);
    if (length == 0) {
      out.append("\\x{");
      append_hex(out, static_cast<unsigned char>(text[0]));
      out.push_back('}');
      text.remove_prefix(1);
      continue;
    }
    switch (code_point) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\n':
        out.append("\\n");
        break;
      case 0:
        out.append("\\0");
        break;
      default:
        if (code_point < 0x20U || (code_point >= 0x7FU && code_point <= 0x9FU)) {
          out.append("\\u{");
          append_hex(out, code_point);
          out.push_back('}');
        } else {
          out.append(text.substr(0, length));
        }
    }
    text.remove_prefix(length);
  }
  out.push_back('"');
}

}  // namespace

GithubError unauthorized() {
  return GithubError{.kind = GithubErrorKind::Unauthorized, .message = {}};
}

GithubError not_found() { return GithubError{.kind = GithubErrorKind::NotFound, .message = {}}; }

GithubError transport(std::string message) {
  return GithubError{.kind = GithubErrorKind::Transport, .message = std::move(message)};
}

std::string debug_text(const GithubError& error) {
  switch (error.kind) {
    case GithubErrorKind::Unauthorized:
      return "Unauthorized";
    case GithubErrorKind::NotFound:
      return "NotFound";
    case GithubErrorKind::Transport: {
      std::string text = "Transport(";
      append_quoted(text, error.message);
      text.push_back(')');
      return text;
    }
  }
  // Only reachable through a value cast from outside the enumeration.
  std::string text = "GithubErrorKind(";
  text.append(std::to_string(static_cast<int>(error.kind)));
  text.push_back(')');
  return text;
}

}  // namespace service::sync::github_ingest
