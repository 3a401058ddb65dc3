// The XML element writer of the JUnit documents: scoped elements, escaped attributes, text, CDATA.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace casework::report {

// How a document's elements are laid out.
enum class XmlLayout {
  // Everything on one line, nothing between the tags.
  one_line,
  // One element a line, indented by two blanks a level; an element with text
  // keeps its end tag on the line of its start tag (the text stands as it is).
  indented,
};

class XmlElement;

// Writes a document to `out` through the elements opened on it. The writer
// holds where the document stands; the elements write their own tags.
class XmlWriter {
 public:
  // `depth` is the level of the first element written (indented layout), so
  // that a part of a document can be written on its own and put in later with
  // XmlElement::written_children.
  XmlWriter(std::ostream& out, XmlLayout layout, std::size_t depth = 0);
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  // `<?xml version="1.0" encoding="UTF-8"?>`, and a line feed in the
  // indented layout.
  void declaration();

 private:
  friend class XmlElement;

  // `level` levels of indentation, in the indented layout.
  void indent(std::size_t level);

  std::ostream& out_;
  XmlLayout layout_;
  std::size_t depth_;
  XmlElement* innermost_ = nullptr;  // the element written into now
};

// An element of `writer`'s document: the constructor writes `<name`, the
// attributes follow, and the element closes itself when it goes out of scope:
// `<name attributes/>` when nothing went inside it, `</name>` otherwise.
// Elements nest as their scopes do; an element holds child elements or text,
// not both.
class XmlElement {
 public:
  XmlElement(XmlWriter& writer, std::string_view name);
  XmlElement(const XmlElement&) = delete;
  XmlElement& operator=(const XmlElement&) = delete;
  ~XmlElement();

  // ` name="value"` with the value as xml_attribute gives it; only before
  // anything goes inside the element.
  XmlElement& attribute(std::string_view name, std::string_view value);

  // The start tag ends in " >" instead of ">" (the stdout JUnit document's
  // testsuite tag has that blank); an element left empty still ends in "/>".
  XmlElement& blank_before_tag_end();

  // `text` as xml_element_text gives it; empty text adds nothing, so an element
  // with only empty text stays `<name/>`.
  XmlElement& text(std::string_view text);

  // `output` as xml_cdata gives it, also when it is empty.
  XmlElement& cdata(std::string_view output);

  // Child elements that another writer wrote, started at this element's
  // depth + 1 with the same layout: they go in as they are.
  XmlElement& written_children(std::string_view xml);

 private:
  // Ends the start tag, if it is still open, before what goes inside: a child
  // element (`child`) or text.
  void open_for(bool child);

  XmlWriter& writer_;
  std::string name_;
  XmlElement* outer_;     // the enclosing element, written into again after this one
  bool tag_open_ = true;  // the start tag still takes attributes
  bool blank_ = false;    // the start tag ends in " >"
  bool has_children_ = false;
};

}  // namespace casework::report
