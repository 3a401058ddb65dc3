// HTML text and attribute values: markup, control characters and broken bytes.
#include "html/html_text.hpp"

#include <string>

#include "casework/casework.hpp"

namespace html_escaping {
namespace {

using namespace casework::report;

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string R = "\xEF\xBF\xBD";

TC(text_markup_stays_text) {
  struct TextCase {
    std::string text;
    std::string expected;
  };
  // An ampersand is escaped even where it already starts a reference, so the reader sees the text
  // as it was given. Quotes need no escape outside attributes. A carriage return is written as a
  // reference because an HTML parser would turn a raw one into a line feed.
  const TextCase cases[] = {
      {"plain_name", "plain_name"},
      {"<script>alert(\"x\")</script>", "&lt;script&gt;alert(\"x\")&lt;/script&gt;"},
      {"a ]]> b", "a ]]&gt; b"},
      {"<!-- c --> & &amp;", "&lt;!-- c --&gt; &amp; &amp;amp;"},
      {"'single' \"double\"", "'single' \"double\""},
      {"tab\tline\ncr\r", "tab\tline\ncr&#xD;"},
  };
  for (const TextCase& c : cases) {
    const casework::context text_of("text ", c.text);
    casework::soft::eq(html_text(c.text), c.expected);
  }
}

TC(text_control_characters_and_broken_bytes_become_replacement_characters) {
  // The length is given because the text starts with a zero byte, at which a plain literal would
  // end.
  casework::soft::eq(html_text(std::string("\x00\x01\x1b[31m\x07", 8)), R + R + R + "[31m" + R);
  casework::soft::eq(html_text("del\x7f c1\xC2\x80\xC2\x9F end"),
                     "del" + R + " c1" + R + R + " end");
  // U+00A0 and U+00E9 are ordinary characters.
  casework::soft::eq(html_text("\xC2\xA0\xC3\xA9"), "\xC2\xA0\xC3\xA9");
  // Each stray byte gives one replacement. \xC3 opens a two-byte character, but the bracket cannot
  // continue it, so the bracket is kept.
  casework::soft::eq(html_text("bad \xFF\xFE \xC3("), "bad " + R + R + " " + R + "(");
}

TC(attribute_quotes_and_line_breaks_are_references) {
  casework::soft::eq(html_attribute("class", "o p"), " class=\"o p\"");
  // Unlike in text, line breaks and tabs become references here. Single quotes stay, since the
  // value stands in double quotes.
  casework::soft::eq(html_attribute("title", "a \"b\" <c>\n\t'd'"),
                     " title=\"a &quot;b&quot; &lt;c&gt;&#xA;&#x9;'d'\"");
  casework::soft::eq(html_attribute("k", "\x7f"), " k=\"" + R + "\"");
}

}  // namespace
}  // namespace html_escaping
