// HTML text: element text and attribute values for the HTML report, on the XML text writers.
#pragma once

#include <string>
#include <string_view>

namespace casework::report {

// `text` as the text of an HTML element: lossy UTF-8 in which the control
// characters other than tab, line feed and carriage return (C0, DEL and C1)
// are U+FFFD, then & < > as &amp; &lt; &gt; and carriage return as &#xD;.
// Markup in the text ("<script>", "]]>", a comment) stays text.
[[nodiscard]] std::string html_text(std::string_view text);

// ` name="value"`: a blank, `name` as it stands and `value` as html_text
// gives it, with the double quote, tab and line feed also as references.
[[nodiscard]] std::string html_attribute(std::string_view name, std::string_view value);

}  // namespace casework::report
