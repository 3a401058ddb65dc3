// Unicode White_Space trim, blank test and ASCII lowercase.
#include "github_ingest/text.hpp"

#include <algorithm>
#include <cstddef>

namespace service::sync::github_ingest {
namespace {

// Every White_Space character is one of these UTF-8 encodings:
//   1 byte:  09..0D, 20
//   2 bytes: C2 85 (U+0085), C2 A0 (U+00A0)
//   3 bytes: E1 9A 80 (U+1680), E2 80 80..8A (U+2000..U+200A), E2 80 A8 / A9 (U+2028, U+2029),
//            E2 80 AF (U+202F), E2 81 9F (U+205F), E3 80 80 (U+3000)
// A lead byte (C2, E1, E2, E3) never occurs inside another character's encoding, so matching
// these byte patterns at either end of a text removes whole characters only.

[[nodiscard]] constexpr bool is_ascii_space(unsigned char b) noexcept {
  return b == 0x20 || (b >= 0x09 && b <= 0x0D);
}

[[nodiscard]] constexpr bool is_two_byte_space(unsigned char lead, unsigned char next) noexcept {
  return lead == 0xC2 && (next == 0x85 || next == 0xA0);
}

[[nodiscard]] constexpr bool is_three_byte_space(unsigned char b0, unsigned char b1,
                                                 unsigned char b2) noexcept {
  switch (b0) {
    case 0xE1:
      return b1 == 0x9A && b2 == 0x80;
    case 0xE2:
      if (b1 == 0x80) {
        return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF;
      }
      return b1 == 0x81 && b2 == 0x9F;
    case 0xE3:
      return b1 == 0x80 && b2 == 0x80;
    default:
      return false;
  }
}

[[nodiscard]] unsigned char byte_at(std::string_view text, std::size_t i) noexcept {
  return static_cast<unsigned char>(text[i]);
}

// Length in bytes of the White_Space character that starts the text, 0 when there is none.
[[nodiscard]] std::size_t leading_space(std::string_view text) noexcept {
  const std::size_t n = text.size();
  if (n == 0) return 0;
  const unsigned char b0 = byte_at(text, 0);
  if (b0 < 0x80) return is_ascii_space(b0) ? 1 : 0;
  if (n >= 2 && is_two_byte_space(b0, byte_at(text, 1))) return 2;
  if (n >= 3 && is_three_byte_space(b0, byte_at(text, 1), byte_at(text, 2))) return 3;
  return 0;
}

// Length in bytes of the White_Space character that ends the text, 0 when there is none.
[[nodiscard]] std::size_t trailing_space(std::string_view text) noexcept {
  const std::size_t n = text.size();
  if (n == 0) return 0;
  const unsigned char last = byte_at(text, n - 1);
  if (last < 0x80) return is_ascii_space(last) ? 1 : 0;
  if (n >= 2 && is_two_byte_space(byte_at(text, n - 2), last)) return 2;
  if (n >= 3 && is_three_byte_space(byte_at(text, n - 3), byte_at(text, n - 2), last)) return 3;
  return 0;
}

}  // namespace

std::string_view trim(std::string_view text) noexcept {
  for (std::size_t len = leading_space(text); len != 0; len = leading_space(text)) {
    text.remove_prefix(len);
  }
  for (std::size_t len = trailing_space(text); len != 0; len = trailing_space(text)) {
    text.remove_suffix(len);
  }
  return text;
}

bool is_blank(std::string_view text) noexcept { return trim(text).empty(); }

std::string ascii_lowercase(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lowered;
}

}  // namespace service::sync::github_ingest
