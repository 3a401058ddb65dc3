// UTF-8: the one decoder of byte sequences, and what the harness builds on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace casework::text {

// The UTF-8 encoding of U+FFFD REPLACEMENT CHARACTER.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The sequence that starts `bytes` (which is not empty): a well-formed
// character of `length` bytes, or an ill-formed part of `length` bytes (the
// maximal subpart: a lead byte and the continuation bytes that fit it, or one
// byte that never starts a sequence). Overlong forms, surrogates and code
// points above U+10FFFF are ill-formed.
struct Sequence {
  std::size_t length;
  bool well_formed;
};
[[nodiscard]] Sequence next_sequence(std::string_view bytes);

// The code point that `sequence`, one well-formed sequence as next_sequence
// measures it, encodes.
[[nodiscard]] char32_t code_point_of(std::string_view sequence);

// Appends the UTF-8 encoding of `code`, a code point up to U+10FFFF.
void append_utf8(std::string& out, char32_t code);

// Whether `text` is well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// `bytes` with each maximal ill-formed subsequence replaced by one U+FFFD;
// well-formed UTF-8 comes back unchanged.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// The length of the character that starts `text` (not empty): the whole
// sequence when it is well formed, otherwise the single byte.
[[nodiscard]] std::size_t character_length(std::string_view text);

// The number of characters in `text`, each ill-formed part counted as one.
[[nodiscard]] std::size_t character_count(std::string_view text);

}  // namespace casework::text
