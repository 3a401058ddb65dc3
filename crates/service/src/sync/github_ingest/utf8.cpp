// UTF-8 decoding of the character that starts a text.
#include "github_ingest/utf8.hpp"

namespace service::sync::github_ingest {
namespace {

[[nodiscard]] bool is_continuation(unsigned char b) noexcept { return (b & 0xC0U) == 0x80U; }

}  // namespace

Utf8Character decode_utf8(std::string_view text) noexcept {
  constexpr Utf8Character kNone{.length = 0, .code_point = 0};
  if (text.empty()) return kNone;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = at(0);
  if (b0 < 0x80U) return {.length = 1, .code_point = b0};
  std::size_t length = 0;
  std::uint32_t code_point = 0;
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
    return kNone;
  }
  if (text.size() < length) return kNone;
  if (at(1) < low || at(1) > high) return kNone;
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(at(i))) return kNone;
    code_point = (code_point << 6U) | (at(i) & 0x3FU);
  }
  return {.length = length, .code_point = code_point};
}

}  // namespace service::sync::github_ingest
