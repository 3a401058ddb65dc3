// Construction and diagnostic rendering of GithubError.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "github_ingest/source.hpp"
#include "github_ingest/utf8.hpp"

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

// How a message is quoted: the quote, the backslash and four controls have escapes of their
// own; every other control character (C0, DEL and C1) is written as \u{hex}, and a byte that
// starts no well-formed UTF-8 character as \x{hex}. Everything else stays as it is.
struct NamedEscape {
  std::uint32_t code_point;
  std::string_view text;
};
constexpr NamedEscape kNamedEscapes[] = {
    {'"', "\\\""}, {'\\', "\\\\"}, {'\t', "\\t"}, {'\r', "\\r"}, {'\n', "\\n"}, {0, "\\0"},
};

[[nodiscard]] bool is_control(std::uint32_t code_point) noexcept {
  return code_point < 0x20U || (code_point >= 0x7FU && code_point <= 0x9FU);
}

void append_escaped(std::string& out, std::uint32_t code_point, std::string_view encoding) {
  for (const NamedEscape& named : kNamedEscapes) {
    if (named.code_point == code_point) {
      out.append(named.text);
      return;
    }
  }
  if (is_control(code_point)) {
    out.append("\\u{");
    append_hex(out, code_point);
    out.push_back('}');
  } else {
    out.append(encoding);
  }
}

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  while (!text.empty()) {
    const Utf8Character character = decode_utf8(text);
    if (character.length == 0) {
      out.append("\\x{");
      append_hex(out, static_cast<unsigned char>(text[0]));
      out.push_back('}');
      text.remove_prefix(1);
      continue;
    }
    append_escaped(out, character.code_point, text.substr(0, character.length));
    text.remove_prefix(character.length);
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
