/*
 * Checks which bytes output_styler() leads to, depending on the colour setting, capture, the
 * environment and whether descriptor 1 is a terminal or a pipe. The tests put a pseudo-terminal or
 * a pipe in place of standard output while they make the stylers, and paint into string streams,
 * so the painted text is compared without being read back from the descriptor. One table of
 * environments serves both kinds of output: its `always` text holds for either, its `automatic`
 * text for a terminal only.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "casework/detail/environment.hpp"
#include "report/styler.hpp"

namespace casework::report {
namespace {

// Points file descriptor 1 at `fd` for one test.
class ScopedStdout {
 public:
  // The initialiser keeps a duplicate of the old descriptor 1 before dup2() replaces it; without
  // that there would be nothing to restore.
  explicit ScopedStdout(int fd) : saved_(dup(STDOUT_FILENO)) {
    // Text still in the stdio buffer belongs to the old destination and would otherwise come out
    // at `fd`.
    std::fflush(stdout);
    dup2(fd, STDOUT_FILENO);
  }
  ~ScopedStdout() {
    // Sends what was buffered during the redirection to the temporary target before descriptor 1
    // changes back.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  ScopedStdout(const ScopedStdout&) = delete;
  ScopedStdout& operator=(const ScopedStdout&) = delete;

 private:
  int saved_;
};

// A pseudo-terminal: the terminal side for standard output, the other side kept open.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // The terminal side can be opened only after grantpt() and unlockpt(). On a failure terminal_
    // stays -1, which the tests catch with ASSERT_GE.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* const name = ptsname(master_);
    if (name != nullptr) terminal_ = open(name, O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (terminal_ >= 0) close(terminal_);
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  [[nodiscard]] int terminal() const { return terminal_; }

 private:
  int master_ = -1;
  int terminal_ = -1;
};

std::string paint_all(const Styler& styler) {
  std::ostringstream out;
  styler.paint(out, "ok", Colour::green);
  styler.paint(out, "FAILED", Colour::red);
  styler.paint(out, "i", Colour::yellow);
  return out.str();
}

const std::string kAnsi = "\x1b[32mok\x1b[0m\x1b[31mFAILED\x1b[0m\x1b[33mi\x1b[0m";
// xterm-256color: setaf 2/1/3 and an sgr0 that also resets the character set.
const std::string kXterm = "\x1b[32mok\x1b(B\x1b[m\x1b[31mFAILED\x1b(B\x1b[m\x1b[33mi\x1b(B\x1b[m";
const std::string kPlain = "okFAILEDi";

// An absent value leaves the variable unset, while an empty string sets it to empty; the rows need
// both.
FakeEnvironment settings(std::optional<std::string> term,
                         std::optional<std::string> no_colour = std::nullopt) {
  FakeEnvironment env;
  if (term) env.set("TERM", *term);
  if (no_colour) env.set("NO_COLOR", *no_colour);
  return env;
}

struct Row {
  const char* what;
  FakeEnvironment env;
  std::string always;     // --color=always, on a terminal or not
  std::string automatic;  // --color=auto, capture on, on a terminal
};

// vt100 and dumb are descriptions without colours; the unknown name has no description.
std::vector<Row> rows() {
  // A NO_COLOR that is not empty, even "0", turns off automatic colour but not `always`. Without a
  // colour description, `always` falls back to the ANSI sequences and automatic stays plain.
  return {
      {"xterm-256color", settings("xterm-256color"), kXterm, kXterm},
      {"NO_COLOR empty", settings("xterm-256color", ""), kXterm, kXterm},
      {"NO_COLOR set", settings("xterm-256color", "1"), kXterm, kPlain},
      {"NO_COLOR 0", settings("xterm-256color", "0"), kXterm, kPlain},
      {"dumb", settings("dumb"), kAnsi, kPlain},
      {"vt100", settings("vt100"), kAnsi, kPlain},
      {"unknown", settings("no-such-terminal-description"), kAnsi, kPlain},
      {"empty TERM", settings(""), kAnsi, kPlain},
      {"TERM unset", settings(std::nullopt), kAnsi, kPlain},
  };
}

TEST(OutputStyler, ColourOnATerminalFromItsDescription) {
  const PseudoTerminal pty;
  ASSERT_GE(pty.terminal(), 0);
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    // The results outlive the inner block so that the checks run after standard output is
    // restored, and their failure messages reach the real one.
    std::string always;
    std::string automatic;
    std::string without_capture;
    {
      const ScopedStdout redirect(pty.terminal());
      always = paint_all(*output_styler(ColorSetting::always, true, row.env));
      automatic = paint_all(*output_styler(ColorSetting::automatic, true, row.env));
      without_capture = paint_all(*output_styler(ColorSetting::automatic, false, row.env));
    }
    EXPECT_EQ(always, row.always);
    EXPECT_EQ(automatic, row.automatic);
    EXPECT_EQ(without_capture, kPlain);
  }
}

// Counts the reads of TERM, the name of the terminal description.
class TermCountingEnvironment final : public Environment {
 public:
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const override {
    // Other settings, NO_COLOR among them, read as unset and are not counted.
    if (name != "TERM") return std::nullopt;
    ++reads;
    return "xterm-256color";
  }
  mutable int reads = 0;
};

// The description is looked up at the first coloured word and only then:
// a report that colours nothing (JSON, JUnit) never reads it.
TEST(OutputStyler, TheTerminalDescriptionIsReadAtTheFirstColouredWordOnly) {
  const PseudoTerminal pty;
  ASSERT_GE(pty.terminal(), 0);
  // Declared after `pty`, so it is destroyed first and standard output is restored before the
  // terminal closes.
  const ScopedStdout redirect(pty.terminal());
  for (const ColorSetting setting : {ColorSetting::always, ColorSetting::automatic}) {
    const TermCountingEnvironment env;
    const auto styler = output_styler(setting, true, env);
    EXPECT_EQ(env.reads, 0);
    std::ostringstream out;
    styler->paint(out, "ok", Colour::green);
    styler->paint(out, "FAILED", Colour::red);
    // Two words were painted, yet there is one read: the second word reuses what the first looked
    // up.
    EXPECT_EQ(env.reads, 1);
    EXPECT_EQ(out.str(), "\x1b[32mok\x1b(B\x1b[m\x1b[31mFAILED\x1b(B\x1b[m");
  }
}

TEST(OutputStyler, ColourThroughAPipeOnlyWhenAlwaysAsked) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    std::string always;
    std::string automatic;
    {
      const ScopedStdout redirect(pipe_fds[1]);
      always = paint_all(*output_styler(ColorSetting::always, true, row.env));
      automatic = paint_all(*output_styler(ColorSetting::automatic, true, row.env));
    }
    EXPECT_EQ(always, row.always);
    EXPECT_EQ(automatic, kPlain);
  }
  // The read end stays open until the redirections are over, because a write to a pipe without a
  // reader raises SIGPIPE.
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
}  // namespace casework::report
