// UTF-8: the one decoder of byte sequences, and what the harness builds on it.
#include "text/utf8.hpp"

namespace casework::text {
namespace {

struct LeadByte {
  std::size_t length;  // 0: never starts a sequence
  unsigned char second_min;
  unsigned char second_max;
};

// Length of the sequence that `b` starts and the range its second byte must
// fall in (excludes overlong forms, surrogates and values past U+10FFFF).
LeadByte classify(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b < 0xC2) return {0, 0, 0};
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

bool is_continuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

Sequence next_sequence(std::string_view bytes) {
  const LeadByte kind = classify(static_cast<unsigned char>(bytes.front()));
  if (kind.length == 1) return {1, true};
  if (kind.length == 0) return {1, false};
  // The lead byte and as many fitting continuation bytes as follow; a
  // sequence cut short is ill-formed, and the byte that cut it starts afresh.
  std::size_t taken = 1;
  while (taken < kind.length && taken < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[taken]);
    const bool fits =
        taken == 1 ? (b >= kind.second_min && b <= kind.second_max) : is_continuation(b);
    if (!fits) break;
    ++taken;
  }
  return {taken, taken == kind.length};
}

char32_t code_point_of(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence.front());
  if (sequence.size() == 1) return lead;
  // The lead byte keeps 7 - length value bits; each continuation byte adds 6.
  char32_t code = lead & (0x7FU >> sequence.size());
  for (const char ch : sequence.substr(1)) {
    code = (code << 6U) | (static_cast<unsigned char>(ch) & 0x3FU);
  }
  return code;
}

void append_utf8(std::string& out, char32_t code) {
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

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const Sequence s = next_sequence(text);
    if (!s.well_formed) return false;
    text.remove_prefix(s.length);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Sequence s = next_sequence(bytes);
    if (s.well_formed) {
      out.append(bytes.substr(0, s.length));
    } else {
      out.append(kReplacementCharacter);
    }
    bytes.remove_prefix(s.length);
  }
  return out;
}

std::size_t character_length(std::string_view text) {
  const Sequence s = next_sequence(text);
  return s.well_formed ? s.length : 1;
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    text.remove_prefix(next_sequence(text).length);
    ++count;
  }
  return count;
}

}  // namespace casework::text
