// UTF-8 decoding: the module's one reader of code points from bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace service::sync::github_ingest {

// The character that starts a text: the length of its well-formed UTF-8 encoding and the code
// point it encodes. `length` is 0, and `code_point` 0, when the text is empty or its first byte
// does not start a well-formed encoding (a byte that never starts one, a sequence cut short, an
// overlong form, a surrogate or a value past U+10FFFF).
struct Utf8Character {
  std::size_t length;
  std::uint32_t code_point;
};

[[nodiscard]] Utf8Character decode_utf8(std::string_view text) noexcept;

}  // namespace service::sync::github_ingest
