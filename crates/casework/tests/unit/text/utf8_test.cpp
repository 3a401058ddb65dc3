// The UTF-8 unit: lossy conversion, validity, and character lengths and counts.
#include "text/utf8.hpp"

#include <cstdint>
#include <string>

#include "casework/casework.hpp"

namespace utf8 {
namespace {

using namespace casework::text;

struct LossyRow {
  const char* label;
  std::string bytes;
  std::string expected;
};

const std::string R = "\xEF\xBF\xBD";

const LossyRow kLossyRows[] = {
    {"empty", "", ""},
    {"ascii with NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"byte never used",
     "a\xFF"
     "b",
     "a" + R + "b"},
    {"lone continuation", "\x80", R},
    {"lead at the end", "ok\xC3", "ok" + R},
    {"lead before ascii",
     "\xC3"
     "A",
     R + "A"},
    {"truncated three-byte", "\xE2\x82", R},
    {"truncated three-byte before ascii",
     "\xE2\x82"
     "A",
     R + "A"},
    {"truncated four-byte before ascii",
     "\xF0\x9F\x98"
     "A",
     R + "A"},
    {"overlong two-byte", "\xC0\xAF", R + R},
    {"overlong three-byte", "\xE0\x80\xAF", R + R + R},
    {"surrogate", "\xED\xA0\x80", R + R + R},
    {"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
    {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"truncated then new lead", "\xE2\x82\xC3\xA9", R + "\xC3\xA9"},
};

TC(replaces_each_ill_formed_subsequence, casework::rows(kLossyRows)) {
  const LossyRow& row = casework::row(kLossyRows);
  casework::soft::eq(lossy_utf8(row.bytes), row.expected);
}

// Every other use of the decoder agrees with the lossy conversion: a text is
// valid exactly when nothing is replaced, and it has as many characters as
// its lossy form has sequences.
TC(validity_and_count_agree_with_the_conversion, casework::rows(kLossyRows)) {
  const LossyRow& row = casework::row(kLossyRows);
  casework::soft::eq(is_valid_utf8(row.bytes), row.expected == row.bytes);
  std::size_t sequences = 0;
  for (std::string_view rest = row.expected; !rest.empty();
       rest.remove_prefix(next_sequence(rest).length)) {
    ++sequences;
  }
  casework::soft::eq(character_count(row.bytes), sequences);
}

struct LengthCase {
  const char* bytes;
  std::size_t length;
};

// The length of a letter as the command line repeats it: a whole character,
// or a single byte where the sequence is ill-formed.
TC(character_length_takes_whole_characters_and_single_bytes_otherwise) {
  for (const auto& [bytes, length] :
       {LengthCase{"ab", 1}, LengthCase{"\xC3\xA9x", 2}, LengthCase{"\xE2\x82\xAC", 3},
        LengthCase{"\xF0\x9F\x98\x80", 4}, LengthCase{"\xE2\x82", 1}, LengthCase{"\xC0\xAF", 1},
        LengthCase{"\xFF", 1}}) {
    const casework::context bytes_of("bytes ", std::string(bytes));
    casework::soft::eq(character_length(bytes), length);
  }
}

struct CodePointCase {
  const char* bytes;
  char32_t code;
};

// Each well-formed sequence decodes to its code point, and encoding that code
// point gives the same bytes back.
TC(code_point_of_and_append_utf8_are_inverse) {
  for (const auto& [bytes, code] :
       {CodePointCase{"A", U'A'}, CodePointCase{"\x7F", 0x7F}, CodePointCase{"\xC2\x80", 0x80},
        CodePointCase{"\xC3\xA9", 0xE9}, CodePointCase{"\xDF\xBF", 0x7FF},
        CodePointCase{"\xE0\xA0\x80", 0x800}, CodePointCase{"\xE2\x82\xAC", 0x20AC},
        CodePointCase{"\xEF\xBF\xBF", 0xFFFF}, CodePointCase{"\xF0\x90\x80\x80", 0x10000},
        CodePointCase{"\xF0\x9F\x98\x80", 0x1F600}, CodePointCase{"\xF4\x8F\xBF\xBF", 0x10FFFF}}) {
    const casework::context bytes_of("bytes ", std::string(bytes));
    casework::soft::eq(static_cast<std::uint32_t>(code_point_of(bytes)),
                       static_cast<std::uint32_t>(code));
    std::string encoded;
    append_utf8(encoded, code);
    casework::soft::eq(encoded, std::string(bytes));
  }
  std::string nul;
  append_utf8(nul, 0);
  casework::soft::eq(nul, std::string(1, '\0'));
}

}  // namespace
}  // namespace utf8
