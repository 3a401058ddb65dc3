/*
 * Turns arbitrary bytes into text that XML can carry, as an attribute value, element text or
 * CDATA. Each form first passes through xml_chars, which replaces what XML forbids, and then
 * applies its own escaping.
 */
#include "report/xml_text.hpp"

#include <cstddef>

#include "text/utf8.hpp"

namespace casework::report {
namespace {

// The search resumes after each match in the original text, so inserted text is never matched
// again. `from` must not be empty, or the loop would not end.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string xml_chars(std::string_view bytes) {
  const std::string text = text::lossy_utf8(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // XML 1.0 allows no control characters below 0x20 except these three, not even as character
    // references, so the others are replaced rather than escaped.
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
      out.append(text::kReplacementCharacter);
      continue;
    }
    // U+FFFE and U+FFFF, encoded EF BF BE and EF BF BF.
    if (b == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) == 0xBE ||
         static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
      out.append(text::kReplacementCharacter);
      // The loop's own increment skips the third byte.
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string xml_attribute(std::string_view text) {
  const std::string chars = xml_chars(text);
  std::string out;
  out.reserve(chars.size());
  for (const char ch : chars) {
    switch (ch) {
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      case '"':
        out.append("&quot;");
        break;
      // A parser turns literal tabs and line breaks in an attribute into spaces; character
      // references preserve them.
      case '\t':
        out.append("&#x9;");
        break;
      case '\n':
        out.append("&#xA;");
        break;
      case '\r':
        out.append("&#xD;");
        break;
      default:
        out.push_back(ch);
    }
  }
  return out;
}

std::string xml_element_text(std::string_view text) {
  const std::string chars = xml_chars(text);
  std::string out;
  out.reserve(chars.size());
  for (const char ch : chars) {
    switch (ch) {
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      // A literal carriage return would be read back as a newline.
      case '\r':
        out.append("&#xD;");
        break;
      default:
        out.push_back(ch);
    }
  }
  return out;
}

std::string xml_cdata(std::string_view output) {
  std::string text = xml_chars(output);
  // Must come first, because the later steps insert "]]>" themselves. For example, "a]]>b" becomes
  // "a]]]]><![CDATA[>b", which splits the terminator across two sections.
  text = replace_all(text, "]]>", "]]]]><![CDATA[>");
  text = replace_all(text, "<?", "<]]><![CDATA[?");
  text = replace_all(text, "\n", "]]>&#xA;<![CDATA[");
  // Drops the empty sections left between adjacent newlines: "a\n\nb" ends up with two references
  // in a row between the sections of a and b.
  text = replace_all(text, "<![CDATA[]]>", "");
  return "<![CDATA[" + text + "]]>";
}

}  // namespace casework::report
