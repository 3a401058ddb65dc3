#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "report/styler.hpp"

namespace casework::report {
namespace {

// Sets TERM for one test and puts the old value back.
class ScopedTerm {
 public:
  explicit ScopedTerm(const char* value) {
    if (const char* old = std::getenv("TERM")) old_ = old;
    if (value != nullptr) {
      setenv("TERM", value, 1);
    } else {
      unsetenv("TERM");
    }
  }
  ~ScopedTerm() {
    if (old_) {
      setenv("TERM", old_->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
  }
  ScopedTerm(const ScopedTerm&) = delete;
  ScopedTerm& operator=(const ScopedTerm&) = delete;

 private:
  std::optional<std::string> old_;
};

// Points file descriptor 1 at `fd` for one test.
class ScopedStdout {
 public:
  explicit ScopedStdout(int fd) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(fd, STDOUT_FILENO);
  }
  ~ScopedStdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  ScopedStdout(const ScopedStdout&) = delete;
  ScopedStdout& operator=(const ScopedStdout&) = delete;

 private:
  int saved_;
};

std::string paint_all(const Styler& styler) {
  std::ostringstream out;
  styler.paint(out, "ok", Colour::green);
  styler.paint(out, "FAILED", Colour::red);
  styler.paint(out, "i", Colour::yellow);
  return out.str();
}

const std::string kAnsi = "\x1b[32mok\x1b[0m\x1b[31mFAILED\x1b[0m\x1b[33mi\x1b[0m";

TEST(TerminalStyler, UsesTheSequencesOfTheTerminalDescription) {
  const ScopedTerm term("xterm-256color");
  // xterm-256color: setaf 2/1/3 and an sgr0 that also resets the character set.
  EXPECT_EQ(paint_all(*terminal_styler()),
            "\x1b[32mok\x1b(B\x1b[m\x1b[31mFAILED\x1b(B\x1b[m\x1b[33mi\x1b(B\x1b[m");
}

TEST(TerminalStyler, FallsBackToAnsiWithoutAUsableDescription) {
  {
    const ScopedTerm term("no-such-terminal-description");
    EXPECT_EQ(paint_all(*terminal_styler()), kAnsi);
  }
  {
    const ScopedTerm term(nullptr);
    EXPECT_EQ(paint_all(*terminal_styler()), kAnsi);
  }
  {
    // Known, but without colour capabilities.
    const ScopedTerm term("dumb");
    EXPECT_EQ(paint_all(*terminal_styler()), kAnsi);
  }
}

TEST(ColourEnabled, AutomaticNeedsCaptureAndATerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const char* const name = ptsname(master);
  ASSERT_NE(name, nullptr);
  const int terminal = open(name, O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);

  bool on_terminal = false;
  bool on_terminal_without_capture = true;
  bool on_pipe = true;
  {
    const ScopedStdout redirect(terminal);
    on_terminal = colour_enabled(ColorSetting::automatic, true);
    on_terminal_without_capture = colour_enabled(ColorSetting::automatic, false);
  }
  {
    const ScopedStdout redirect(pipe_fds[1]);
    on_pipe = colour_enabled(ColorSetting::automatic, true);
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  close(terminal);
  close(master);

  EXPECT_TRUE(on_terminal);
  EXPECT_FALSE(on_terminal_without_capture);
  EXPECT_FALSE(on_pipe);
}

}  // namespace
}  // namespace casework::report
