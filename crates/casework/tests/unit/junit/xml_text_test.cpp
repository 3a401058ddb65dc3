// The XML writer's pieces: characters XML allows, attribute values, element text and CDATA.
#include "junit/xml_text.hpp"

#include <string>

#include "casework/casework.hpp"

namespace xml_text {
namespace {

using namespace casework::report;

// The UTF-8 bytes of U+FFFD, the replacement character, which stands in for whatever XML cannot
// hold.
const std::string R = "\xEF\xBF\xBD";

TC(chars_replaces_characters_xml_forbids) {
  // The explicit length keeps the leading NUL in the string. Each of the six control characters is
  // replaced on its own, not the run of them as one.
  casework::soft::eq(xml_chars(std::string("\x00\x01\x08\x0b\x0c\x1f", 6)), R + R + R + R + R + R);
  // Tab, line feed and carriage return are the control characters below U+0020 that XML 1.0
  // allows; DEL and a valid two-byte sequence pass unchanged too.
  casework::soft::eq(xml_chars("\t\n\r\x7f \xC3\xA9"), "\t\n\r\x7f \xC3\xA9");
  // U+FFFE and U+FFFF are not XML characters; U+FFFD and U+10000 are.
  casework::soft::eq(xml_chars("\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xF0\x90\x80\x80"),
                     R + R + R + "\xF0\x90\x80\x80");
  casework::soft::eq(xml_chars("a\xFF"), "a" + R);
}

TC(attribute_escapes_markup_and_keeps_ordinary_text_unchanged) {
  casework::soft::eq(
      xml_attribute("github_ingest_tests_computes_new_changed_and_removed_recipients"),
      "github_ingest_tests_computes_new_changed_and_removed_recipients");
  // The apostrophe can stay because attribute values are written between double quotes.
  casework::soft::eq(xml_attribute(R"(a&b<c>d"e'f)"), "a&amp;b&lt;c&gt;d&quot;e'f");
  // Line breaks and tabs become character references, since a parser turns raw ones in an
  // attribute value into blanks.
  casework::soft::eq(xml_attribute("l1\nl2\tx\r"), "l1&#xA;l2&#x9;x&#xD;");
  // The \xC3 starts a two-byte sequence that the end of the string cuts off, so it is replaced
  // like any invalid byte.
  casework::soft::eq(xml_attribute(std::string("n\0\xC3", 3)), "n" + R + R);
}

// The result begins with a blank, so it can be put directly after an element name or another
// attribute. An empty value still writes the attribute.
TC(named_attribute_writes_the_name_and_the_escaped_value_in_quotes) {
  casework::soft::eq(xml_named_attribute("message", "a \"b\" <c>\n"),
                     " message=\"a &quot;b&quot; &lt;c&gt;&#xA;\"");
  casework::soft::eq(xml_named_attribute("name", ""), " name=\"\"");
}

// Every ">" is escaped, so "]]>" cannot appear in element text, where XML forbids it. Quotes, tabs
// and line feeds need no escape outside an attribute, but a raw carriage return would be read back
// as a line feed.
TC(element_text_escapes_markup_and_carriage_returns_only) {
  struct TextCase {
    std::string text;
    std::string expected;
  };
  const TextCase cases[] = {
      {"", ""},
      {"plain words", "plain words"},
      {R"(a&b<c>d"e'f)", R"(a&amp;b&lt;c&gt;d"e'f)"},
      {"a]]>b <![CDATA[x]]>", "a]]&gt;b &lt;![CDATA[x]]&gt;"},
      {"l1\nl2\tx\r\ny", "l1\nl2\tx&#xD;\ny"},
      {std::string("n\0\x1b\xC3", 4), "n" + R + R + R},
      {"\xC3\xA9 \xEF\xBF\xBE", "\xC3\xA9 " + R},
  };
  for (const auto& c : cases) {
    const casework::context text_of("text ", c.text);
    casework::soft::eq(xml_element_text(c.text), c.expected);
  }
}

struct CdataCase {
  const char* label;
  std::string output;
  std::string expected;
};

// An end marker is split between its brackets and its ">", and "<?" between its two characters,
// each half in a section of its own. Line breaks move out between sections as references. Empty
// sections between two breaks are dropped, while those at either end stay: two line feeds give an
// empty section, two references and an empty section. Text in the output that looks like a section
// start must survive that removal.
const CdataCase kOutputs[] = {
    {"empty", "", "<![CDATA[]]>"},
    {"end marker between letters", "a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
    {"processing instruction", "<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
    {"line breaks", "one\ntwo\n", "<![CDATA[one]]>&#xA;<![CDATA[two]]>&#xA;<![CDATA[]]>"},
    {"empty blocks between line breaks removed", "\n\n", "<![CDATA[]]>&#xA;&#xA;<![CDATA[]]>"},
    {"quotes and backslashes unchanged", R"(left: ["a\"b"])", R"(<![CDATA[left: ["a\"b"]]]>)"},
    {"NUL and invalid UTF-8", std::string("x\0y\xFF", 4), "<![CDATA[x" + R + "y" + R + "]]>"},
    {"markup characters stay", "<a & b>", "<![CDATA[<a & b>]]>"},
    {"the output's own section start before a line feed", "<![CDATA[\n",
     "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[]]>"},
    {"the output's own empty section before a line feed", "a<![CDATA[]]>\nb",
     "<![CDATA[a<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[b]]>"},
    {"the output's own section start at the end", "x <![CDATA[", "<![CDATA[x <![CDATA[]]>"},
    {"carriage returns", "a\rb\r", "<![CDATA[a]]>&#xD;<![CDATA[b]]>&#xD;<![CDATA[]]>"},
    {"carriage return and line feed", "a\r\nb\n\r",
     "<![CDATA[a]]>&#xD;&#xA;<![CDATA[b]]>&#xA;&#xD;<![CDATA[]]>"},
    {"line break first", "\nx", "<![CDATA[]]>&#xA;<![CDATA[x]]>"},
    {"end marker next to line breaks", "\n]]>\n",
     "<![CDATA[]]>&#xA;<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[]]>"},
    {"end marker overlapping brackets", "]]]>>", "<![CDATA[]]]]]><![CDATA[>>]]>"},
    {"processing instruction after end marker", "]]><?",
     "<![CDATA[]]]]><![CDATA[><]]><![CDATA[?]]>"},
};

// The test is given the table's rows, and the body looks up its current row, so each entry is
// checked by the one comparison below.
TC(cdata_transforms_in_order, casework::rows(kOutputs)) {
  const CdataCase& row = casework::row(kOutputs);
  casework::soft::eq(xml_cdata(row.output), row.expected);
}

}  // namespace
}  // namespace xml_text
