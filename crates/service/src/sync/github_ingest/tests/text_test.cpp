// Trim, blank and ASCII lowercase on ASCII, Unicode White_Space and malformed UTF-8.
#include "github_ingest/text.hpp"

#include <string>
#include <string_view>

#include "casework/casework.hpp"

namespace text {
namespace {

using namespace service::sync::github_ingest;

using namespace std::string_view_literals;

// The cases run trim, is_blank and ascii_lowercase over tables of text and check the exact bytes
// that come back. White space means the Unicode White_Space characters, recognised as whole UTF-8
// sequences, while malformed bytes count as ordinary text. Lowercasing touches ASCII capitals
// alone.
struct TrimCase {
  std::string_view name;
  std::string_view input;
  std::string_view trimmed;
};

TC(trim_removes_white_space_at_both_ends_only) {
  // Several rows end in bytes that also occur in a white space character. U+2020 is E2 80 A0, and
  // its last byte alone must not pass for a no-break space, whose encoding is C2 A0. Trimming from
  // the end must therefore look at the full sequence.
  const TrimCase cases[] = {
      {"empty", "", ""},
      {"ascii blanks", "  a b  ", "a b"},
      {"ascii controls", "\t\n\v\f\r a \r\n", "a"},
      {"no-break space", "\u00A0x\u00A0", "x"},
      {"ideographic space", "\u3000x\u3000", "x"},
      {"line and paragraph separators", "\u2028x\u2029", "x"},
      {"next line", "\u0085x\u0085", "x"},
      {"ogham, en quad, hair, narrow, math", "\u1680\u2000\u200Ax\u202F\u205F", "x"},
      {"mixed run", " \u00A0\u3000\n\u2028x\u0085 \u2003", "x"},
      {"only white space", " \u00A0\u3000\n\u2028\u0085", ""},
      {"inner no-break space stays", "a\u00A0b", "a\u00A0b"},
      {"inner unicode blanks stay", " a\u3000\u2028\u0085b ", "a\u3000\u2028\u0085b"},
      {"zero width space is not white space", "\u200Bx\u200B", "\u200Bx\u200B"},
      {"byte order mark is not white space", "\uFEFFx", "\uFEFFx"},
      {"mongolian vowel separator is not white space", "\u180Ex", "\u180Ex"},
      {"neighbours of the 2000 block stay", "\u200Bx\u2027", "\u200Bx\u2027"},
      {"character ending in A0 is not split", " x\u00E0", "x\u00E0"},
      {"dagger ending in 80 A0 is not split", "\u2020x\u2020 ", "\u2020x\u2020"},
      {"four-byte character ending in 80 80 stays", "\U0001F000 ", "\U0001F000"},
      {"lone continuation A0 stays", "\xA0x\xA0", "\xA0x\xA0"},
      {"lone continuation 85 stays", " x\x85", "x\x85"},
      {"lead byte without continuation stays", "\xC2 x ", "\xC2 x"},
      {"truncated three-byte space stays", " x\xE2\x80", "x\xE2\x80"},
      {"truncated ideographic space stays", "\xE3\x80 x", "\xE3\x80 x"},
      {"NUL is not white space", "\0 x"sv, "\0 x"sv},
  };
  for (const TrimCase& c : cases) {
    casework::context note(c.name);
    casework::soft::eq(trim(c.input), c.trimmed);
    // is_blank must agree with trim: a text is blank exactly when nothing is left of it.
    casework::soft::eq(is_blank(c.input), c.trimmed.empty());
  }
}

TC(trim_views_into_its_input) {
  const std::string text = "\u3000 core \u00A0";
  const std::string_view trimmed = trim(text);
  casework::soft::eq(trimmed, "core");
  // The result points into text, so text must outlive it. The offset is 4 because U+3000 takes
  // three bytes and the blank after it one.
  casework::soft::eq(trimmed.data(), text.data() + 4);
}

TC(ascii_lowercase_changes_only_capitals_a_to_z) {
  // "@" and "[" are the neighbours of A to Z, and "`" and "{" those of a to z, so a range that is
  // off by one would show.
  casework::soft::eq(ascii_lowercase("AbCZ@[`{az09-_/"), "abcz@[`{az09-_/");
  casework::soft::eq(ascii_lowercase("\u00C0\u00C9\u0130\u03A9"), "\u00C0\u00C9\u0130\u03A9");
  // C1 and DA are "A" and "Z" with the high bit set, which must not be taken for capitals. The
  // literal is split so that the "A" is not read as part of the hex escape.
  casework::soft::eq(ascii_lowercase("\xC1\xDA\xFF"
                                     "A"),
                     "\xC1\xDA\xFF"
                     "a");
  casework::soft::eq(ascii_lowercase(""), "");
}

// The slash belongs to the marker and makes the 11th byte, so a bare host name without it does not
// match.
TC(host_marker_is_the_github_web_host_with_slash) {
  casework::soft::eq(kGithubHostMarker, "github.com/");
  casework::soft::eq(kGithubHostMarker.size(), 11U);
}

}  // namespace
}  // namespace text
