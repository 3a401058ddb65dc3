// GithubError construction, equality and diagnostic rendering.
#include <string>
#include <string_view>

#include "casework/casework.hpp"
#include "github_ingest/source.hpp"

namespace github_error {
namespace {

using namespace service::sync::github_ingest;

using namespace std::string_literals;

// The cases build errors through the three factories, compare them with expected values and render
// them with debug_text. Equality looks at both kind and message: two transport errors differ by
// message, and transport with an empty message still differs from not_found. Rendering shows the
// bare kind for errors without a transport message and adds the quoted message for transport, even
// an empty one.
TC(github_error_factories_set_kind_and_message) {
  casework::soft::eq(unauthorized(),
                     (GithubError{.kind = GithubErrorKind::Unauthorized, .message = ""}));
  casework::soft::eq(not_found(), (GithubError{.kind = GithubErrorKind::NotFound, .message = ""}));
  casework::soft::eq(transport("down"),
                     (GithubError{.kind = GithubErrorKind::Transport, .message = "down"}));
  casework::soft::ne(transport("a"), transport("b"));
  casework::soft::ne(unauthorized(), not_found());
  casework::soft::ne(transport(""), not_found());
}

TC(debug_text_renders_kinds_and_quoted_messages) {
  // In the row truncated before ASCII the literal is split because a hex escape takes in every hex
  // digit that follows, and "A" is one. The NUL row needs the s suffix to keep the text after the
  // NUL.
  const struct {
    std::string_view name;
    GithubError error;
    std::string_view text;
  } cases[] = {
      {"unauthorized", unauthorized(), "Unauthorized"},
      {"not found", not_found(), "NotFound"},
      {"plain message", transport("timed out"), R"(Transport("timed out"))"},
      {"empty message", transport(""), R"(Transport(""))"},
      {"quote and backslash", transport(R"(say "hi" \ back)"),
       R"(Transport("say \"hi\" \\ back"))"},
      {"tab, return, line feed", transport("a\tb\rc\nd"), R"(Transport("a\tb\rc\nd"))"},
      {"NUL", transport("a\0b"s), R"(Transport("a\0b"))"},
      {"other C0 controls and DEL", transport("\x01\x07\x08\x0b\x0c\x1b\x1f\x7f"),
       R"(Transport("\u{1}\u{7}\u{8}\u{b}\u{c}\u{1b}\u{1f}\u{7f}"))"},
      {"C1 controls", transport("\u0080\u0085\u009f"), R"(Transport("\u{80}\u{85}\u{9f}"))"},
      {"printable non-ascii stays", transport("\u00a0\u00e9\u20ac\U0001F600 \u2028"),
       "Transport(\"\u00a0\u00e9\u20ac\U0001F600 \u2028\")"},
      {"stray continuation byte", transport("a\x80z"), R"(Transport("a\x{80}z"))"},
      {"invalid lead bytes", transport("\xff\xfe\xc0\xc1\xf5"),
       R"(Transport("\x{ff}\x{fe}\x{c0}\x{c1}\x{f5}"))"},
      {"truncated sequence", transport("\xe2\x82"), R"(Transport("\x{e2}\x{82}"))"},
      {"truncated before ascii",
       transport("\xc3"
                 "A"),
       R"(Transport("\x{c3}A"))"},
      {"overlong slash", transport("\xc0\xaf"), R"(Transport("\x{c0}\x{af}"))"},
      {"overlong three bytes", transport("\xe0\x80\xaf"), R"(Transport("\x{e0}\x{80}\x{af}"))"},
      {"surrogate", transport("\xed\xa0\x80"), R"(Transport("\x{ed}\x{a0}\x{80}"))"},
      {"above U+10FFFF", transport("\xf4\x90\x80\x80"), R"(Transport("\x{f4}\x{90}\x{80}\x{80}"))"},
      {"highest code point stays", transport("\xf4\x8f\xbf\xbf"),
       "Transport(\"\xf4\x8f\xbf\xbf\")"},
  };
  for (const auto& c : cases) {
    casework::context note(c.name);
    casework::soft::eq(debug_text(c.error), c.text);
  }
}

}  // namespace
}  // namespace github_error
