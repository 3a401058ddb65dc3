#include "terminal/styler.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/sequence_styler.hpp"
#include "terminal/terminal.hpp"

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
    return sequences_.red;
  }

  ColourSequences sequences_;
};

// The terminal's colours, looked up at the first coloured word: reading the
// terminal description is the costliest part of a short run's start, and a
// run that colours nothing (a JSON or JUnit report) never reads it. Without a
// description, `fallback` paints.
class TerminalStyler final : public Styler {
 public:
  TerminalStyler(const Environment& env, std::unique_ptr<Styler> fallback)
      : env_(env), fallback_(std::move(fallback)) {}

  void paint(std::ostream& out, std::string_view word, Colour colour) const override {
    if (!looked_up_) {
      looked_up_ = true;
      terminal_ = terminal_colours(env_);
    }
    (terminal_ ? *terminal_ : *fallback_).paint(out, word, colour);
  }

 private:
  const Environment& env_;
  std::unique_ptr<Styler> fallback_;
  mutable bool looked_up_ = false;
  mutable std::unique_ptr<Styler> terminal_;
};

constexpr std::string_view kNoColourSetting = "NO_COLOR";

// NO_COLOR with any value but the empty one turns automatic colour off.
bool no_colour_asked(const Environment& env) {
  const std::optional<std::string> value = env.get(kNoColourSetting);
  return value && !value->empty();
}

}  // namespace

ColourSequences ansi_sequences() {
  return {.green = "\x1b[32m", .red = "\x1b[31m", .yellow = "\x1b[33m", .reset = "\x1b[0m"};
}

std::unique_ptr<Styler> sequence_styler(ColourSequences sequences) {
  return std::make_unique<SequenceStyler>(std::move(sequences));
}

std::unique_ptr<Styler> plain_styler() { return std::make_unique<PlainStyler>(); }

std::unique_ptr<Styler> ansi_styler() { return sequence_styler(ansi_sequences()); }

std::unique_ptr<Styler> output_styler(ColorSetting setting, bool capture_on,
                                      const Environment& env) {
  switch (setting) {
    case ColorSetting::never:
      break;
    case ColorSetting::always:
      return std::make_unique<TerminalStyler>(env, ansi_styler());
    case ColorSetting::automatic:
      // Without capture, case output may stand between report lines.
      if (!capture_on || no_colour_asked(env) || !stdout_is_terminal()) break;
      return std::make_unique<TerminalStyler>(env, plain_styler());
  }
  return plain_styler();
}

}  // namespace casework::report
