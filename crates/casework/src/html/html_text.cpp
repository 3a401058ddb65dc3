#include "html/html_text.hpp"

#include <cstddef>

#include "junit/xml_text.hpp"
#include "text/utf8.hpp"

namespace casework::report {
namespace {

// xml_chars leaves DEL and the C1 controls (U+0080 to U+009F, encoded C2 80
// to C2 9F) as they are; an HTML page must not hold them either.
std::string without_controls(std::string_view text) {
  const std::string chars = xml_chars(text);
  std::string out;
  out.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const auto b = static_cast<unsigned char>(chars[i]);
    if (b == 0x7F) {
      out.append(text::kReplacementCharacter);
      continue;
    }
    if (b == 0xC2 && i + 1 < chars.size()) {
      const auto next = static_cast<unsigned char>(chars[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out.append(text::kReplacementCharacter);
        ++i;
        continue;
      }
    }
    out.push_back(chars[i]);
  }
  return out;
}

}  // namespace

std::string html_text(std::string_view text) { return xml_element_text(without_controls(text)); }

std::string html_attribute(std::string_view name, std::string_view value) {
  return xml_named_attribute(name, without_controls(value));
}

}  // namespace casework::report
