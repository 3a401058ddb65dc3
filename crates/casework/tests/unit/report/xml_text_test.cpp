/*
 * Compares the exact output of the functions that prepare text for XML attributes, element text
 * and CDATA sections. All of them put U+FFFD in place of characters XML forbids and of invalid
 * UTF-8, but they treat markup and line breaks differently, so one input can have a different
 * expected text in each test.
 */
#include "report/xml_text.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace casework::report {
namespace {

// U+FFFD, the replacement character, in UTF-8.
const std::string R = "\xEF\xBF\xBD";

TEST(XmlChars, ReplacesCharactersXmlForbids) {
  // The explicit length is needed because the text starts with a NUL, where a plain literal would
  // end.
  EXPECT_EQ(xml_chars(std::string("\x00\x01\x08\x0b\x0c\x1f", 6)), R + R + R + R + R + R);
  EXPECT_EQ(xml_chars("\t\n\r\x7f \xC3\xA9"), "\t\n\r\x7f \xC3\xA9");
  // U+FFFE and U+FFFF are not XML characters; U+FFFD and U+10000 are.
  EXPECT_EQ(xml_chars("\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xF0\x90\x80\x80"),
            R + R + R + "\xF0\x90\x80\x80");
  EXPECT_EQ(xml_chars("a\xFF"), "a" + R);
}

TEST(XmlAttribute, EscapesMarkupAndKeepsOrdinaryTextUnchanged) {
  EXPECT_EQ(xml_attribute("github_ingest_tests_computes_new_changed_and_removed_recipients"),
            "github_ingest_tests_computes_new_changed_and_removed_recipients");
  EXPECT_EQ(xml_attribute(R"(a&b<c>d"e'f)"), "a&amp;b&lt;c&gt;d&quot;e'f");
  // A parser turns a literal tab or line break in an attribute value into a space; character
  // references survive.
  EXPECT_EQ(xml_attribute("l1\nl2\tx\r"), "l1&#xA;l2&#x9;x&#xD;");
  // The NUL and the lead byte without its continuation byte give one replacement each.
  EXPECT_EQ(xml_attribute(std::string("n\0\xC3", 3)), "n" + R + R);
}

TEST(XmlNamedAttribute, WritesTheNameAndTheEscapedValueInQuotes) {
  // The result starts with a space, so it can follow an element name or another attribute
  // directly.
  EXPECT_EQ(xml_named_attribute("message", "a \"b\" <c>\n"),
            " message=\"a &quot;b&quot; &lt;c&gt;&#xA;\"");
  EXPECT_EQ(xml_named_attribute("name", ""), " name=\"\"");
}

TEST(XmlElementText, EscapesMarkupAndCarriageReturnsOnly) {
  struct TextCase {
    std::string text;
    std::string expected;
  };
  // Quotes stay as they are here, but `>` is escaped, so "]]>" cannot appear in the text. The
  // carriage return becomes a reference because a parser would otherwise read "\r\n" as "\n".
  const TextCase cases[] = {
      {"", ""},
      {"plain words", "plain words"},
      {R"(a&b<c>d"e'f)", R"(a&amp;b&lt;c&gt;d"e'f)"},
      {"a]]>b <![CDATA[x]]>", "a]]&gt;b &lt;![CDATA[x]]&gt;"},
      {"l1\nl2\tx\r\ny", "l1\nl2\tx&#xD;\ny"},
      {std::string("n\0\x1b\xC3", 4), "n" + R + R + R},
      {"\xC3\xA9 \xEF\xBF\xBE", "\xC3\xA9 " + R},
  };
  for (const auto& c : cases) EXPECT_EQ(xml_element_text(c.text), c.expected) << c.text;
}

struct CdataCase {
  const char* label;
  std::string output;
  std::string expected;
};

void PrintTo(const CdataCase& c, std::ostream* os) { *os << c.label; }

class XmlCdataTest : public ::testing::TestWithParam<CdataCase> {};

TEST_P(XmlCdataTest, TransformsInOrder) {
  EXPECT_EQ(xml_cdata(GetParam().output), GetParam().expected) << GetParam().label;
}

// A section cannot contain its own end marker, so "a]]>b" is split after the brackets: one section
// ends in "a]]", the next starts with ">b". "<?" is split after "<" in the same way. Line breaks
// become references between sections, and an empty section between two references is dropped,
// while the first and last sections stay even when empty. Rows with section marks of their own
// check that this dropping leaves the output's text alone.
INSTANTIATE_TEST_SUITE_P(
    Outputs, XmlCdataTest,
    ::testing::Values(
        CdataCase{"empty", "", "<![CDATA[]]>"},
        CdataCase{"end marker between letters", "a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        CdataCase{"processing instruction", "<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
        CdataCase{"line breaks", "one\ntwo\n",
                  "<![CDATA[one]]>&#xA;<![CDATA[two]]>&#xA;<![CDATA[]]>"},
        CdataCase{"empty blocks between line breaks removed", "\n\n",
                  "<![CDATA[]]>&#xA;&#xA;<![CDATA[]]>"},
        CdataCase{"quotes and backslashes unchanged", R"(left: ["a\"b"])",
                  R"(<![CDATA[left: ["a\"b"]]]>)"},
        CdataCase{"NUL and invalid UTF-8", std::string("x\0y\xFF", 4),
                  "<![CDATA[x" + R + "y" + R + "]]>"},
        CdataCase{"markup characters stay", "<a & b>", "<![CDATA[<a & b>]]>"},
        CdataCase{"the output's own section start before a line feed", "<![CDATA[\n",
                  "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[]]>"},
        CdataCase{"the output's own empty section before a line feed", "a<![CDATA[]]>\nb",
                  "<![CDATA[a<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[b]]>"},
        CdataCase{"the output's own section start at the end", "x <![CDATA[",
                  "<![CDATA[x <![CDATA[]]>"},
        CdataCase{"carriage returns", "a\rb\r", "<![CDATA[a]]>&#xD;<![CDATA[b]]>&#xD;<![CDATA[]]>"},
        CdataCase{"carriage return and line feed", "a\r\nb\n\r",
                  "<![CDATA[a]]>&#xD;&#xA;<![CDATA[b]]>&#xA;&#xD;<![CDATA[]]>"},
        CdataCase{"line break first", "\nx", "<![CDATA[]]>&#xA;<![CDATA[x]]>"},
        CdataCase{"end marker next to line breaks", "\n]]>\n",
                  "<![CDATA[]]>&#xA;<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[]]>"},
        CdataCase{"end marker overlapping brackets", "]]]>>", "<![CDATA[]]]]]><![CDATA[>>]]>"},
        CdataCase{"processing instruction after end marker", "]]><?",
                  "<![CDATA[]]]]><![CDATA[><]]><![CDATA[?]]>"}));

}  // namespace
}  // namespace casework::report
