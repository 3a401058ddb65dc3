// The escaping walk: quotes, named escapes, numeric escapes of controls, and
// what passes as it is, under two tables that differ in each of these, and a
// bare form without a quote.
#include "text/escape.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "casework/casework.hpp"

namespace escape {
namespace {

using namespace casework::text;
using namespace std::string_literals;

// Runs the same inputs through two escape tables, so that each rule is seen to come from the table
// and not from the walk. For each character the walk tries the table's quote and the backslash,
// its named escapes, and then the numeric form for controls; the rest passes through. Whole texts
// go through append_escaped, single code points through append_escaped_character, and append_hex
// supplies digits. All of them add to the string they are given.
constexpr NamedEscape kBraceNames[] = {{'\n', "\\n"}, {'\0', "\\0"}};
// Double quotes, \u{...} with as few digits as the value needs, C1 controls escaped.
constexpr EscapeTable kBraces = {.quote = '"',
                                 .named = kBraceNames,
                                 .numeric = {.prefix = "\\u{", .digits = 1, .suffix = "}"},
                                 .c1_controls = true};
constexpr NamedEscape kFixedNames[] = {{'\t', "\\t"}};
// Single quotes, \uXXXX, C1 controls as they are.
constexpr EscapeTable kFixed = {.quote = '\'',
                                .named = kFixedNames,
                                .numeric = {.prefix = "\\u", .digits = 4, .suffix = ""},
                                .c1_controls = false};

constexpr NamedEscape kBareNames[] = {{'\n', "\n"}, {'\t', "\\t"}};
// No quote: quotes and the backslash as they are; a line break kept by naming
// it with itself.
constexpr EscapeTable kBare = {.quote = std::nullopt,
                               .named = kBareNames,
                               .numeric = {.prefix = "\\u{", .digits = 1, .suffix = "}"},
                               .c1_controls = true};

struct TextRow {
  const char* label;
  std::string text;
  std::string braces;
  std::string fixed;
};

// The s suffix keeps what follows a NUL. In the last row "\xC2" and "A" are separate literals
// because a hex escape would swallow the A as another digit. A broken sequence does not hide its
// neighbour: the line feed after a lone 0xC2 is still escaped.
const TextRow kTextRows[] = {
    {"empty", "", "", ""},
    {"plain", "a b~", "a b~", "a b~"},
    {"the form's own quote", R"(say "it's")", R"(say \"it's\")", R"(say "it\'s")"},
    {"backslash", R"(a\b)", R"(a\\b)", R"(a\\b)"},
    {"named in one table only", "\n\t", "\\n\\u{9}", "\\u000a\\t"},
    {"NUL", "a\0b"s, "a\\0b", "a\\u0000b"},
    {"C0 controls and DEL", "\x01\x1b\x1f\x7f", "\\u{1}\\u{1b}\\u{1f}\\u{7f}",
     "\\u0001\\u001b\\u001f\\u007f"},
    {"C1 controls", "\xC2\x80\xC2\x85\xC2\x9F", "\\u{80}\\u{85}\\u{9f}",
     "\xC2\x80\xC2\x85\xC2\x9F"},
    {"printable non-ASCII", "\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"ill-formed parts as they are", "\xFF\xC2\n\xE2\x82", "\xFF\xC2\\n\xE2\x82",
     "\xFF\xC2\\u000a\xE2\x82"},
    {"a C1 lead cut short", "\xC2" + "A"s, "\xC2" + "A"s, "\xC2" + "A"s},
};

TC(a_bare_form_escapes_controls_only) {
  const auto bare = [](std::string_view text) {
    std::string out;
    append_escaped(out, text, kBare);
    return out;
  };
  casework::soft::eq(bare(R"(say "it's" \ \u{1b})"), R"(say "it's" \ \u{1b})");
  casework::soft::eq(bare("a\nb\tc\x1b\xC2\x85"), "a\nb\\tc\\u{1b}\\u{85}");
  std::string quote;
  append_escaped_character(quote, U'"', kBare);
  append_escaped_character(quote, U'\\', kBare);
  casework::soft::eq(quote, "\"\\");
}

TC(walk_escapes_each_character_as_its_table_says, casework::rows(kTextRows)) {
  const TextRow& row = casework::row(kTextRows);
  // The text already in the string shows that the walk appends and does not overwrite.
  std::string braces = "<";
  append_escaped(braces, row.text, kBraces);
  casework::soft::eq(braces, "<" + row.braces);
  std::string fixed;
  append_escaped(fixed, row.text, kFixed);
  casework::soft::eq(fixed, row.fixed);
}

struct CharacterRow {
  char32_t code;
  std::string braces;
  std::string fixed;
};

// Single code points, as from wide texts: values that are no character are
// escaped like controls; characters are written in UTF-8.
TC(one_character_is_escaped_or_written_in_utf8) {
  const CharacterRow rows[] = {
      {U'a', "a", "a"},
      {U'"', "\\\"", "\""},
      {U'\'', "'", "\\'"},
      {0x85, "\\u{85}", "\xC2\x85"},
      {0xE9, "\xC3\xA9", "\xC3\xA9"},
      {0x20AC, "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {0x1F600, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {0xD800, "\\u{d800}", "\\ud800"},
      {0x110000, "\\u{110000}", "\\u110000"},
  };
  for (const CharacterRow& row : rows) {
    const casework::context code("code ", static_cast<std::uint32_t>(row.code));
    std::string braces;
    append_escaped_character(braces, row.code, kBraces);
    casework::soft::eq(braces, row.braces);
    std::string fixed;
    append_escaped_character(fixed, row.code, kFixed);
    casework::soft::eq(fixed, row.fixed);
  }
}

// The width is a minimum: 0xAB at width 4 is padded to 00ab, while 0x12345 keeps its five digits.
// Zero still gives one digit at width 0.
TC(hex_is_lowercase_with_zeros_up_to_the_width) {
  const auto hex = [](std::uint32_t value, std::size_t digits) {
    std::string out = "=";
    append_hex(out, value, digits);
    return out;
  };
  casework::soft::eq(hex(0, 1), "=0");
  casework::soft::eq(hex(0, 0), "=0");
  casework::soft::eq(hex(0xAB, 1), "=ab");
  casework::soft::eq(hex(0xAB, 4), "=00ab");
  casework::soft::eq(hex(0x12345, 4), "=12345");
  casework::soft::eq(hex(0xFFFFFFFF, 2), "=ffffffff");
}

}  // namespace
}  // namespace escape
