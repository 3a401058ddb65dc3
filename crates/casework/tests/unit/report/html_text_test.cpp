/*
 * Checks how text is made fit for a page: html_text() for text between tags and html_attribute()
 * for a whole attribute with its leading space, both turning control characters into U+FFFD.
 */
#include "report/html_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace casework::report {
namespace {

// U+FFFD, the replacement character, in UTF-8.
const std::string R = "\xEF\xBF\xBD";

TEST(HtmlText, MarkupStaysText) {
  struct TextCase {
    std::string text;
    std::string expected;
  };
  // Quotes need no escape between tags, and a carriage return becomes a reference because parsers
  // turn a raw one into a line feed.
  const TextCase cases[] = {
      {"plain_name", "plain_name"},
      {"<script>alert(\"x\")</script>", "&lt;script&gt;alert(\"x\")&lt;/script&gt;"},
      {"a ]]> b", "a ]]&gt; b"},
      {"<!-- c --> & &amp;", "&lt;!-- c --&gt; &amp; &amp;amp;"},
      {"'single' \"double\"", "'single' \"double\""},
      {"tab\tline\ncr\r", "tab\tline\ncr&#xD;"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(html_text(c.text), c.expected) << c.text;
}

TEST(HtmlText, ControlCharactersAndBrokenBytesBecomeReplacementCharacters) {
  // The length 8 is needed because the text starts with a NUL, where a plain C string would end.
  EXPECT_EQ(html_text(std::string("\x00\x01\x1b[31m\x07", 8)), R + R + R + "[31m" + R);
  EXPECT_EQ(html_text("del\x7f c1\xC2\x80\xC2\x9F end"), "del" + R + " c1" + R + R + " end");
  // U+00A0 and U+00E9 are ordinary characters.
  EXPECT_EQ(html_text("\xC2\xA0\xC3\xA9"), "\xC2\xA0\xC3\xA9");
  // Each broken byte gives one replacement, and the bracket after the cut-off \xC3 must survive.
  EXPECT_EQ(html_text("bad \xFF\xFE \xC3("), "bad " + R + R + " " + R + "(");
}

TEST(HtmlAttribute, QuotesAndLineBreaksAreReferences) {
  EXPECT_EQ(html_attribute("class", "o p"), " class=\"o p\"");
  // Single quotes may stay, as the value stands in double quotes.
  EXPECT_EQ(html_attribute("title", "a \"b\" <c>\n\t'd'"),
            " title=\"a &quot;b&quot; &lt;c&gt;&#xA;&#x9;'d'\"");
  EXPECT_EQ(html_attribute("k", "\x7f"), " k=\"" + R + "\"");
}

}  // namespace
}  // namespace casework::report
