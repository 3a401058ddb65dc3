// The UTF-8 unit: lossy conversion, validity, and character lengths and counts.
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace casework::text {
namespace {

struct LossyCase {
  const char* label;
  std::string bytes;
  std::string expected;
};

void PrintTo(const LossyCase& c, std::ostream* os) { *os << c.label; }

const std::string R = "\xEF\xBF\xBD";

class LossyUtf8Test : public ::testing::TestWithParam<LossyCase> {};

TEST_P(LossyUtf8Test, ReplacesEachIllFormedSubsequence) {
  EXPECT_EQ(lossy_utf8(GetParam().bytes), GetParam().expected) << GetParam().label;
}

// Every other use of the decoder agrees with the lossy conversion: a text is
// valid exactly when nothing is replaced, and it has as many characters as
// its lossy form has sequences.
TEST_P(LossyUtf8Test, ValidityAndCountAgreeWithTheConversion) {
  const std::string& bytes = GetParam().bytes;
  const std::string& lossy = GetParam().expected;
  EXPECT_EQ(is_valid_utf8(bytes), lossy == bytes) << GetParam().label;
  std::size_t sequences = 0;
  for (std::string_view rest = lossy; !rest.empty(); rest.remove_prefix(next_sequence(rest).length))
    ++sequences;
  EXPECT_EQ(character_count(bytes), sequences) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, LossyUtf8Test,
    ::testing::Values(LossyCase{"empty", "", ""},
                      LossyCase{"ascii with NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
                      LossyCase{"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                      LossyCase{"byte never used",
                                "a\xFF"
                                "b",
                                "a" + R + "b"},
                      LossyCase{"lone continuation", "\x80", R},
                      LossyCase{"lead at the end", "ok\xC3", "ok" + R},
                      LossyCase{"lead before ascii",
                                "\xC3"
                                "A",
                                R + "A"},
                      LossyCase{"truncated three-byte", "\xE2\x82", R},
                      LossyCase{"truncated three-byte before ascii",
                                "\xE2\x82"
                                "A",
                                R + "A"},
                      LossyCase{"truncated four-byte before ascii",
                                "\xF0\x9F\x98"
                                "A",
                                R + "A"},
                      LossyCase{"overlong two-byte", "\xC0\xAF", R + R},
                      LossyCase{"overlong three-byte", "\xE0\x80\xAF", R + R + R},
                      LossyCase{"surrogate", "\xED\xA0\x80", R + R + R},
                      LossyCase{"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
                      LossyCase{"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                      LossyCase{"truncated then new lead", "\xE2\x82\xC3\xA9", R + "\xC3\xA9"}));

struct LengthCase {
  const char* bytes;
  std::size_t length;
};

// The length of a letter as the command line repeats it: a whole character,
// or a single byte where the sequence is ill-formed.
TEST(CharacterLengthTest, TakesWholeCharactersAndSingleBytesOtherwise) {
  for (const auto& [bytes, length] : {LengthCase{"ab", 1}, LengthCase{"\xC3\xA9x", 2},
                                      LengthCase{"\xE2\x82\xAC", 3},
                                      LengthCase{"\xF0\x9F\x98\x80", 4}, LengthCase{"\xE2\x82", 1},
                                      LengthCase{"\xC0\xAF", 1}, LengthCase{"\xFF", 1}}) {
    EXPECT_EQ(character_length(bytes), length) << bytes;
  }
}

}  // namespace
}  // namespace casework::text
