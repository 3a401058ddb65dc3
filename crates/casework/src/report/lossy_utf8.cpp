#include "report/lossy_utf8.hpp"

#include <cstddef>

namespace casework::report {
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

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const LeadByte kind = classify(lead);
    if (kind.length == 1) {
      out.push_back(bytes[i]);
      ++i;
      continue;
    }
    if (kind.length == 0) {
      out.append(kReplacementCharacter);
      ++i;
      continue;
    }
    // Take the lead byte and as many fitting continuation bytes as follow;
    // a sequence cut short is one replacement character, and the byte that
    // cut it starts afresh.
    std::size_t taken = 1;
    while (taken < kind.length && i + taken < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i + taken]);
      const bool fits =
          taken == 1 ? (b >= kind.second_min && b <= kind.second_max) : is_continuation(b);
      if (!fits) break;
      ++taken;
    }
    if (taken == kind.length) {
      out.append(bytes.substr(i, taken));
    } else {
      out.append(kReplacementCharacter);
    }
    i += taken;
  }
  return out;
}

}  // namespace casework::report
