/*
 * Paints words either plainly or between a colour's start sequence and a reset, and decides
 * whether colour is wanted. The ANSI styler is the sequence styler filled with fixed sequences, so
 * other sequence sets can share the same painting code.
 */
#include "report/styler.hpp"

#include <utility>

#include "report/sequence_styler.hpp"
#include "report/terminal.hpp"

namespace casework::report {
namespace {

class PlainStyler final : public Styler {
 public:
  void paint(std::ostream& out, std::string_view word, Colour /*colour*/) const override {
    out << word;
  }
};

class SequenceStyler final : public Styler {
 public:
  explicit SequenceStyler(ColourSequences sequences) : sequences_(std::move(sequences)) {}

  void paint(std::ostream& out, std::string_view word, Colour colour) const override {
    // The reset follows each word, so the colour does not run on into whatever is written next.
    out << start_of(colour) << word << sequences_.reset;
  }

 private:
  [[nodiscard]] const std::string& start_of(Colour colour) const {
    switch (colour) {
      case Colour::green:
        return sequences_.green;
      case Colour::red:
        return sequences_.red;
      case Colour::yellow:
        return sequences_.yellow;
    }
    // Reached only by a value outside the enumerators; the function must still return a reference
    // to a live string.
    return sequences_.red;
  }

  ColourSequences sequences_;
};

}  // namespace

ColourSequences ansi_sequences() {
  return {.green = "\x1b[32m", .red = "\x1b[31m", .yellow = "\x1b[33m", .reset = "\x1b[0m"};
}

std::unique_ptr<Styler> sequence_styler(ColourSequences sequences) {
  return std::make_unique<SequenceStyler>(std::move(sequences));
}

std::unique_ptr<Styler> plain_styler() { return std::make_unique<PlainStyler>(); }

std::unique_ptr<Styler> ansi_styler() { return sequence_styler(ansi_sequences()); }

bool colour_enabled(ColorSetting setting, bool capture_on) {
  switch (setting) {
    case ColorSetting::always:
      return true;
    case ColorSetting::never:
      return false;
    case ColorSetting::automatic:
      // With capture off, automatic gives false even on a terminal, and the terminal is not
      // queried.
      return capture_on && stdout_is_terminal();
  }
  return false;
}

}  // namespace casework::report
