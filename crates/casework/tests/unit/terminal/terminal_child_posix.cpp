// A child program for the terminal cases: paints with the report's styler while its own standard
// output is a pseudo-terminal or a pipe, and writes what was painted as "name=value" lines.
//
// The styler asks whether file descriptor 1 is a terminal, and the terminal description is read
// into the terminfo library's one current terminal: neither can be changed for a single case of a
// running test program, so the cases run this program instead.
//
//   casework_report_terminal_child colours terminal|pipe [TERM=value] [NO_COLOR=value]
//     always, automatic and without_capture: the three words painted with --color=always and
//     --color=auto (capture on), and with --color=auto without capture.
//   casework_report_terminal_child reads
//     on a terminal, with TERM=xterm-256color, for always and automatic: the reads of TERM
//     before the first word (<setting>_reads_before), after two words (<setting>_reads_after)
//     and the two words painted (<setting>_painted).
// Exit status 0; 2 for a wrong command line, 3 when the terminal or the pipe cannot be had.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "casework/detail/environment.hpp"
#include "terminal/styler.hpp"

namespace {

using casework::ColorSetting;
using casework::Environment;
using casework::FakeEnvironment;
using casework::report::Colour;
using casework::report::output_styler;
using casework::report::Styler;

// Points file descriptor 1 at `fd` while it lives.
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

// A pseudo-terminal: the terminal side for standard output, the other side kept open.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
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

// A pipe whose write end stands in for standard output.
class Pipe {
 public:
  Pipe() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    for (const int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  [[nodiscard]] int write_end() const { return fds_[1]; }

 private:
  int fds_[2];
};

std::string paint_all(const Styler& styler) {
  std::ostringstream out;
  styler.paint(out, "ok", Colour::green);
  styler.paint(out, "FAILED", Colour::red);
  styler.paint(out, "i", Colour::yellow);
  return out.str();
}

// Counts the reads of TERM, the name of the terminal description.
class TermCountingEnvironment final : public Environment {
 public:
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const override {
    if (name != "TERM") return std::nullopt;
    ++reads;
    return "xterm-256color";
  }
  mutable int reads = 0;
};

int cannot(std::string_view what) {
  std::cout << "error=" << what << ": " << std::strerror(errno) << '\n';
  return 3;
}

int colours(int fd, const FakeEnvironment& env) {
  std::string always;
  std::string automatic;
  std::string without_capture;
  {
    const ScopedStdout redirect(fd);
    always = paint_all(*output_styler(ColorSetting::always, true, env));
    automatic = paint_all(*output_styler(ColorSetting::automatic, true, env));
    without_capture = paint_all(*output_styler(ColorSetting::automatic, false, env));
  }
  std::cout << "always=" << always << "\nautomatic=" << automatic
            << "\nwithout_capture=" << without_capture << '\n';
  return 0;
}

int reads() {
  const PseudoTerminal pty;
  if (pty.terminal() < 0) return cannot("no pseudo-terminal");
  std::ostringstream report;
  {
    const ScopedStdout redirect(pty.terminal());
    for (const auto& [name, setting] : {std::pair{"always", ColorSetting::always},
                                        std::pair{"automatic", ColorSetting::automatic}}) {
      const TermCountingEnvironment env;
      const auto styler = output_styler(setting, true, env);
      report << name << "_reads_before=" << env.reads << '\n';
      std::ostringstream out;
      styler->paint(out, "ok", Colour::green);
      styler->paint(out, "FAILED", Colour::red);
      report << name << "_reads_after=" << env.reads << '\n';
      report << name << "_painted=" << out.str() << '\n';
    }
  }
  std::cout << report.str();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "reads") return reads();
  if (args.size() < 2 || args[0] != "colours" || (args[1] != "terminal" && args[1] != "pipe")) {
    std::cout << "error=usage: colours terminal|pipe [TERM=value] [NO_COLOR=value] | reads\n";
    return 2;
  }
  FakeEnvironment env;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::size_t equals = args[i].find('=');
    if (equals == std::string_view::npos) {
      std::cout << "error=not a setting: " << args[i] << '\n';
      return 2;
    }
    env.set(std::string(args[i].substr(0, equals)), std::string(args[i].substr(equals + 1)));
  }
  if (args[1] == "terminal") {
    const PseudoTerminal pty;
    if (pty.terminal() < 0) return cannot("no pseudo-terminal");
    return colours(pty.terminal(), env);
  }
  const Pipe pipe_fds;
  if (pipe_fds.write_end() < 0) return cannot("no pipe");
  return colours(pipe_fds.write_end(), env);
}
