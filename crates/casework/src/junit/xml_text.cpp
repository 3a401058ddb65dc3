#include "junit/xml_text.hpp"

#include <cstddef>

#include "text/utf8.hpp"

namespace casework::report {

std::string xml_chars(std::string_view bytes) {
  const std::string text = text::lossy_utf8(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
      out.append(text::kReplacementCharacter);
      continue;
    }
    // U+FFFE and U+FFFF, encoded EF BF BE and EF BF BF.
    if (b == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) == 0xBE ||
         static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
      out.append(text::kReplacementCharacter);
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

namespace {

// xml_chars of `text` with & < > and carriage return as references; in an
// attribute value also the double quote, tab and line feed.
std::string escaped(std::string_view text, bool in_attribute) {
  const std::string chars = xml_chars(text);
  std::string out;
  out.reserve(chars.size());
  for (const char ch : chars) {
    std::string_view reference;
    switch (ch) {
      case '&':
        reference = "&amp;";
        break;
      case '<':
        reference = "&lt;";
        break;
      case '>':
        reference = "&gt;";
        break;
      case '\r':
        reference = "&#xD;";
        break;
      case '"':
        if (in_attribute) reference = "&quot;";
        break;
      case '\t':
        if (in_attribute) reference = "&#x9;";
        break;
      case '\n':
        if (in_attribute) reference = "&#xA;";
        break;
      default:
        break;
    }
    if (reference.empty()) {
      out.push_back(ch);
    } else {
      out.append(reference);
    }
  }
  return out;
}

}  // namespace

std::string xml_attribute(std::string_view text) { return escaped(text, true); }

std::string xml_named_attribute(std::string_view name, std::string_view value) {
  std::string out = " ";
  out.append(name);
  out.append("=\"");
  out.append(xml_attribute(value));
  out.push_back('"');
  return out;
}

std::string xml_element_text(std::string_view text) { return escaped(text, false); }

std::string xml_cdata(std::string_view output) {
  const std::string text = xml_chars(output);
  std::string out = "<![CDATA[";
  out.reserve(text.size() + 16);
  // Line breaks stand between sections as character references, so that a
  // reader keeps them (it would read a carriage return inside a section as a
  // line feed). An empty section between two of them is left out; the first
  // and the last section stay, empty or not.
  bool in_section = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\n' || ch == '\r') {
      if (in_section) out.append("]]>");
      out.append(ch == '\n' ? "&#xA;" : "&#xD;");
      in_section = false;
      continue;
    }
    if (!in_section) {
      out.append("<![CDATA[");
      in_section = true;
    }
    const std::string_view rest = std::string_view(text).substr(i);
    if (rest.starts_with("]]>")) {
      // A section cannot hold its own end: "]]" ends one, ">" opens the next.
      out.append("]]]]><![CDATA[>");
      i += 2;
    } else if (rest.starts_with("<?")) {
      // "<?" is split between two sections the same way.
      out.append("<]]><![CDATA[?");
      i += 1;
    } else {
      out.push_back(ch);
    }
  }
  if (!in_section) out.append("<![CDATA[");
  out.append("]]>");
  return out;
}

}  // namespace casework::report
