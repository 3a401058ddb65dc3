// XML text: attribute values, element text and CDATA blocks for the JUnit documents.
#pragma once

#include <string>
#include <string_view>

namespace casework::report {

// Lossy UTF-8 of `bytes` in which every character that XML 1.0 forbids (the
// C0 controls other than tab, line feed and carriage return, and U+FFFE,
// U+FFFF) is replaced by U+FFFD.
[[nodiscard]] std::string xml_chars(std::string_view bytes);

// `text` as an attribute value between double quotes: xml_chars, then
// & < > " as &amp; &lt; &gt; &quot;, and tab, line feed and carriage return as
// character references, so that the value reads back unchanged and the
// document keeps to one line.
[[nodiscard]] std::string xml_attribute(std::string_view text);

// ` name="value"`: a blank, `name` as it stands, and `value` as xml_attribute
// gives it.
[[nodiscard]] std::string xml_named_attribute(std::string_view name, std::string_view value);

// `text` as the text content of an element: xml_chars, then & < > as &amp;
// &lt; &gt;, and carriage return as &#xD; (a reader would otherwise turn it
// into a line feed); tab and line feed stay as they are.
[[nodiscard]] std::string xml_element_text(std::string_view text);

// Captured output as CDATA: xml_chars, then every "]]>" becomes
// "]]]]><![CDATA[>", every "<?" becomes "<]]><![CDATA[?", every line feed
// becomes "]]>&#xA;<![CDATA[" and every carriage return "]]>&#xD;<![CDATA[",
// and the result is enclosed in "<![CDATA[" and "]]>"; of the sections this
// makes, the empty ones between two line breaks are removed. A "<![CDATA["
// in the output itself is text like any other and is never removed.
[[nodiscard]] std::string xml_cdata(std::string_view output);

}  // namespace casework::report
