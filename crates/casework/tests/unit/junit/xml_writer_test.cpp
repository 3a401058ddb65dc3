// The XML element writer: start tags with escaped attributes, self-closing and nested elements,
// text and CDATA, in both layouts.
#include "junit/xml_writer.hpp"

#include <sstream>
#include <string>

#include "casework/casework.hpp"

namespace xml_writer {
namespace {

using namespace casework::report;

TC(declaration_ends_its_line_only_in_the_indented_layout) {
  std::ostringstream one_line;
  // The writer is a temporary that is gone at the end of the statement, before the stream is read.
  XmlWriter(one_line, XmlLayout::one_line).declaration();
  casework::soft::eq(one_line.str(), R"(<?xml version="1.0" encoding="UTF-8"?>)");
  std::ostringstream indented;
  XmlWriter(indented, XmlLayout::indented).declaration();
  casework::soft::eq(indented.str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

TC(an_element_left_empty_closes_itself_with_its_attributes_escaped) {
  std::ostringstream out;
  {
    // The inner block ends the writer and its elements before the stream is compared; the later
    // cases do the same.
    XmlWriter xml(out, XmlLayout::one_line);
    // The element is a temporary, and its destructor at the end of the statement writes the
    // closing part. Nothing was put inside, so it ends in "/>". The attribute calls can be chained
    // and are written in call order, an empty value included.
    XmlElement(xml, "skipped").attribute("message", "a \"b\" <c> & d\n\te\r").attribute("n", "");
    XmlElement(xml, "system-err");
  }
  casework::soft::eq(out.str(),
                     R"(<skipped message="a &quot;b&quot; &lt;c&gt; &amp; d&#xA;&#x9;e&#xD;")"
                     R"( n=""/><system-err/>)");
}

TC(text_is_escaped_and_empty_text_leaves_the_element_empty) {
  std::ostringstream out;
  {
    XmlWriter xml(out, XmlLayout::one_line);
    XmlElement(xml, "failure").attribute("type", "assert").text("1 < 2 && \"x\"\r\n]]>");
    // Empty text does not count as content, so the element still closes itself.
    XmlElement(xml, "failure").attribute("type", "assert").text("");
    // Two calls add to the same element, and the pieces join with nothing between them.
    XmlElement(xml, "a").text("one ").text("two");
  }
  casework::soft::eq(out.str(),
                     "<failure type=\"assert\">1 &lt; 2 &amp;&amp; \"x\"&#xD;\n]]&gt;</failure>"
                     "<failure type=\"assert\"/>"
                     "<a>one two</a>");
}

TC(cdata_goes_in_as_xml_cdata_writes_it_also_when_empty) {
  std::ostringstream out;
  {
    XmlWriter xml(out, XmlLayout::one_line);
    XmlElement(xml, "system-out").cdata("a]]>b\nc");
    // Unlike empty text, empty CDATA is content: the element gets an empty section and a separate
    // end tag.
    XmlElement(xml, "system-out").cdata("");
  }
  casework::soft::eq(out.str(),
                     "<system-out><![CDATA[a]]]]><![CDATA[>b]]>&#xA;<![CDATA[c]]></system-out>"
                     "<system-out><![CDATA[]]></system-out>");
}

TC(one_line_layout_nests_elements_without_whitespace) {
  std::ostringstream out;
  {
    XmlWriter xml(out, XmlLayout::one_line);
    // Named elements stay open until their block ends. They are destroyed in reverse order of
    // declaration, so the suite closes before the element around it. An element meant to close
    // earlier needs its own block, as the testcases below have.
    XmlElement suites(xml, "testsuites");
    XmlElement suite(xml, "testsuite");
    // The blank goes between the last attribute and the ">", giving skipped="3" >. Attributes
    // belong to the start tag, so they are set before the first child is opened.
    suite.attribute("name", "test").attribute("skipped", "3").blank_before_tag_end();
    { XmlElement(xml, "testcase").attribute("name", "a"); }
    {
      XmlElement testcase(xml, "testcase");
      testcase.attribute("name", "b");
      // This child is a temporary and closes at once, inside the testcase that stays open until
      // the end of the block.
      XmlElement(xml, "failure").attribute("type", "timeout");
    }
  }
  casework::soft::eq(out.str(), R"(<testsuites><testsuite name="test" skipped="3" >)"
                                R"(<testcase name="a"/>)"
                                R"(<testcase name="b"><failure type="timeout"/></testcase>)"
                                "</testsuite></testsuites>");
}

// The request for a blank matters only when the start tag ends in ">". Without content, the tag
// ends in "/>" and no blank is written.
TC(a_blank_before_the_tag_end_does_not_change_an_empty_element) {
  std::ostringstream out;
  {
    XmlWriter xml(out, XmlLayout::one_line);
    XmlElement(xml, "testsuite").attribute("id", "0").blank_before_tag_end();
  }
  casework::soft::eq(out.str(), R"(<testsuite id="0"/>)");
}

TC(indented_layout_puts_one_element_on_a_line_and_text_beside_its_tags) {
  std::ostringstream out;
  {
    XmlWriter xml(out, XmlLayout::indented);
    xml.declaration();
    XmlElement suites(xml, "testsuites");
    suites.attribute("name", "s");
    XmlElement suite(xml, "testsuite");
    { XmlElement(xml, "testcase").attribute("name", "ok"); }
    // With no block of its own, this element takes in both children below and closes first when
    // the outer block ends, ahead of the suite and the root.
    XmlElement testcase(xml, "testcase");
    testcase.attribute("name", "fails");
    // Line feeds in the text are copied without indentation, and the end tag follows the text
    // directly, because added whitespace would become part of the text.
    XmlElement(xml, "failure").attribute("type", "assert").text("line 1\nline 2\n");
    XmlElement(xml, "system-out").text("out");
  }
  casework::soft::eq(out.str(),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<testsuites name=\"s\">\n"
                     "  <testsuite>\n"
                     "    <testcase name=\"ok\"/>\n"
                     "    <testcase name=\"fails\">\n"
                     "      <failure type=\"assert\">line 1\nline 2\n</failure>\n"
                     "      <system-out>out</system-out>\n"
                     "    </testcase>\n"
                     "  </testsuite>\n"
                     "</testsuites>\n");
}

TC(children_written_apart_at_the_next_depth_go_in_as_they_are) {
  std::ostringstream part;
  {
    // The third argument is the depth to start at. With two blanks a level, depth 2 puts the
    // testcase after four blanks and its child after six.
    XmlWriter xml(part, XmlLayout::indented, 2);
    XmlElement testcase(xml, "testcase");
    XmlElement(xml, "skipped").attribute("message", "m");
  }
  casework::soft::eq(part.str(),
                     "    <testcase>\n      <skipped message=\"m\"/>\n    </testcase>\n");

  std::ostringstream out;
  {
    XmlWriter xml(out, XmlLayout::indented);
    XmlElement suites(xml, "testsuites");
    XmlElement suite(xml, "testsuite");
    // The part is inserted twice, neither escaped nor indented again, so it must already have been
    // written for this depth. The suite's own end tag goes back to its two blanks.
    suite.attribute("tests", "2").written_children(part.str()).written_children(part.str());
  }
  casework::soft::eq(out.str(), "<testsuites>\n  <testsuite tests=\"2\">\n" + part.str() +
                                    part.str() + "  </testsuite>\n</testsuites>\n");
}

}  // namespace
}  // namespace xml_writer
