// Kept apart from the rest of the report code: <term.h> defines many
// lower-case macros (lines, columns, tab, ...).
#include <unistd.h>

#include <optional>
#include <string>

#include "terminal/terminfo.hpp"

// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace casework::report {
namespace {

// tputs hands its output to a plain function one character at a time.
thread_local std::string* rendered = nullptr;

int append_char(int ch) {
  rendered->push_back(static_cast<char>(ch));
  return ch;
}

bool usable(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

// `sequence` as the terminal gets it: padding directives are dropped.
std::string render(const char* sequence) {
  std::string out;
  rendered = &out;
  tputs(sequence, 1, append_char);
  rendered = nullptr;
  return out;
}

std::string foreground(const char* setaf, long colour) {
  const char* sequence = tparm(setaf, colour, 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
  return usable(sequence) ? render(sequence) : std::string();
}

}  // namespace

std::optional<ColourSequences> terminfo_sequences(const std::string& term) {
  if (term.empty()) return std::nullopt;
  TERMINAL* const previous = cur_term;
  int status = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) != OK) {
    // setupterm leaves the current terminal alone when it fails.
    return std::nullopt;
  }
  std::optional<ColourSequences> result;
  // The capability names are literals; tigetstr takes them as char*.
  const char* const setaf = tigetstr(const_cast<char*>("setaf"));
  const char* const sgr0 = tigetstr(const_cast<char*>("sgr0"));
  if (usable(setaf) && usable(sgr0)) {
    // COLOR_RED 1, COLOR_GREEN 2, COLOR_YELLOW 3.
    ColourSequences sequences{.green = foreground(setaf, COLOR_GREEN),
                              .red = foreground(setaf, COLOR_RED),
                              .yellow = foreground(setaf, COLOR_YELLOW),
                              .reset = render(sgr0)};
    if (!sequences.green.empty() && !sequences.red.empty() && !sequences.yellow.empty() &&
        !sequences.reset.empty()) {
      result = std::move(sequences);
    }
  }
  TERMINAL* const mine = set_curterm(previous);
  del_curterm(mine);
  return result;
}

}  // namespace casework::report
