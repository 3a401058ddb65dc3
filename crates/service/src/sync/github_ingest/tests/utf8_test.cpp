// The module's UTF-8 decoder: well-formed characters and every kind of ill-formed start.
#include "github_ingest/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "casework/casework.hpp"

namespace utf8 {
namespace {

using namespace service::sync::github_ingest;

using namespace std::string_literals;

// Runs a table of byte strings through decode_utf8 and compares length and code point with the
// expected pair. Accepted rows sit at the edges of the one- to four-byte ranges and inside them;
// refused rows expect 0 for both.
TC(decode_utf8_reads_the_first_character_or_reports_none) {
  const struct {
    std::string_view name;
    // A std::string keeps both bytes of the NUL row, where a view made from a plain literal would
    // stop at the NUL.
    std::string text;
    // Only the length tells NUL (1, 0) from a refusal (0, 0).
    std::size_t length;
    // For E2 82 AC the lead byte leaves 2, then (2 << 6) | 0x02 gives 0x82 and (0x82 << 6) | 0x2C
    // gives 0x20AC.
    std::uint32_t code_point;
  } cases[] = {
      {"empty", "", 0, 0},
      {"ascii, the rest unread", "ab", 1, 'a'},
      {"NUL", "\0x"s, 1, 0},
      {"DEL", "\x7f", 1, 0x7F},
      {"lowest two-byte", "\xc2\x80", 2, 0x80},
      {"two bytes", "\xc3\xa9!", 2, 0xE9},
      {"highest two-byte", "\xdf\xbf", 2, 0x7FF},
      {"lowest three-byte", "\xe0\xa0\x80", 3, 0x800},
      {"three bytes", "\xe2\x82\xac", 3, 0x20AC},
      {"last before the surrogates", "\xed\x9f\xbf", 3, 0xD7FF},
      {"lowest four-byte", "\xf0\x90\x80\x80", 4, 0x10000},
      {"four bytes", "\xf0\x9f\x98\x80", 4, 0x1F600},
      {"highest code point", "\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"stray continuation", "\x80", 0, 0},
      {"bytes that never start one", "\xc0\xaf", 0, 0},
      {"C1 lead", "\xc1\xbf", 0, 0},
      {"past F4", "\xf5\x80\x80\x80", 0, 0},
      {"FF", "\xff", 0, 0},
      {"cut short at the end", "\xe2\x82", 0, 0},
      {"cut short by ascii", "\xc3"s + "A", 0, 0},
      {"cut short by a lead", "\xf0\x9f\x98\xc3\xa9", 0, 0},
      {"overlong three bytes", "\xe0\x80\xaf", 0, 0},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", 0, 0},
      {"surrogate", "\xed\xa0\x80", 0, 0},
      {"above U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
  };
  for (const auto& c : cases) {
    casework::context note(c.name);
    const Utf8Character character = decode_utf8(c.text);
    casework::soft::eq(character.length, c.length);
    casework::soft::eq(character.code_point, c.code_point);
  }
}

}  // namespace
}  // namespace utf8
