/*
 * Writes XML straight to a stream as element objects are created and destroyed, with no tree in
 * memory. The writer tracks the depth and the innermost open element; each element remembers its
 * outer one and restores it on destruction. A start tag stays open for attributes until content
 * arrives, so attributes must come first and elements must be destroyed innermost first.
 */
#include "junit/xml_writer.hpp"

#include "junit/xml_text.hpp"

namespace casework::report {

XmlWriter::XmlWriter(std::ostream& out, XmlLayout layout, std::size_t depth)
    : out_(out), layout_(layout), depth_(depth) {}

void XmlWriter::declaration() {
  out_ << R"(<?xml version="1.0" encoding="UTF-8"?>)";
  if (layout_ == XmlLayout::indented) out_ << '\n';
}

void XmlWriter::indent(std::size_t level) {
  if (layout_ == XmlLayout::indented) out_ << std::string(2 * level, ' ');
}

XmlElement::XmlElement(XmlWriter& writer, std::string_view name)
    : writer_(writer), name_(name), outer_(writer.innermost_) {
  // The parent's start tag has to be ended before this element's "<" is written.
  if (outer_ != nullptr) outer_->open_for(true);
  writer_.indent(writer_.depth_);
  writer_.out_ << '<' << name_;
  ++writer_.depth_;
  writer_.innermost_ = this;
}

XmlElement::~XmlElement() {
  --writer_.depth_;
  writer_.innermost_ = outer_;
  // A tag still open means that nothing went inside.
  if (tag_open_) {
    writer_.out_ << "/>";
  } else {
    // Only child elements put the end tag on its own line; after text, indentation would become
    // part of the content.
    if (has_children_) writer_.indent(writer_.depth_);
    writer_.out_ << "</" << name_ << '>';
  }
  if (writer_.layout_ == XmlLayout::indented) writer_.out_ << '\n';
}

XmlElement& XmlElement::attribute(std::string_view name, std::string_view value) {
  writer_.out_ << xml_named_attribute(name, value);
  return *this;
}

XmlElement& XmlElement::blank_before_tag_end() {
  blank_ = true;
  return *this;
}

XmlElement& XmlElement::text(std::string_view text) {
  if (text.empty()) return *this;
  open_for(false);
  writer_.out_ << xml_element_text(text);
  return *this;
}

XmlElement& XmlElement::cdata(std::string_view output) {
  open_for(false);
  writer_.out_ << xml_cdata(output);
  return *this;
}

XmlElement& XmlElement::written_children(std::string_view xml) {
  open_for(true);
  writer_.out_ << xml;
  return *this;
}

void XmlElement::open_for(bool child) {
  if (tag_open_) {
    writer_.out_ << (blank_ ? " >" : ">");
    tag_open_ = false;
    // No line feed before text, where it would change the content.
    if (child && writer_.layout_ == XmlLayout::indented) writer_.out_ << '\n';
  }
  if (child) has_children_ = true;
}

}  // namespace casework::report
