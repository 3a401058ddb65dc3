// Colour on POSIX: from the terminal description that TERM names, on a terminal and through a
// pipe. Standard output and the terminfo library's current terminal belong to the whole process,
// so each case runs the child program casework_report_terminal_child and checks what it painted.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "casework/casework.hpp"
#include "support/child_program.hpp"

namespace terminal {
namespace {

// What the child wrote, line by line ("name=value"), and how it ended.
struct ChildRun {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string output;
  std::map<std::string, std::string, std::less<>> values;
};

// Runs the terminal child with `args`.
ChildRun run_child(const std::vector<std::string>& args) {
  const casework::testing::ProgramRun ran = casework::testing::run_program(
      casework::testing::beside_this_program(CASEWORK_TERMINAL_TERMINAL_CHILD), args);
  casework::eq(ran.problem, std::string());
  ChildRun run;
  run.status = ran.status;
  run.output = ran.out;
  for (std::string_view rest = run.output; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    run.values.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
  }
  return run;
}

// The child's run, stopped with what it wrote unless it ended well.
ChildRun ran_well(const std::vector<std::string>& args) {
  ChildRun run = run_child(args);
  const casework::context output_of("the child wrote ", run.output);
  casework::eq(run.status, 0);
  return run;
}

// A value the child wrote; the case stops when it wrote none of that name.
std::string value(const ChildRun& run, std::string_view name) {
  const auto it = run.values.find(name);
  if (it == run.values.end()) casework::fail("the child wrote no " + std::string(name));
  return it->second;
}

const std::string kAnsi = "\x1b[32mok\x1b[0m\x1b[31mFAILED\x1b[0m\x1b[33mi\x1b[0m";
// xterm-256color: setaf 2/1/3 and an sgr0 that also resets the character set.
const std::string kXterm = "\x1b[32mok\x1b(B\x1b[m\x1b[31mFAILED\x1b(B\x1b[m\x1b[33mi\x1b(B\x1b[m";
const std::string kPlain = "okFAILEDi";

struct Row {
  const char* what;
  std::vector<std::string> settings;  // the child's environment: TERM, NO_COLOR
  std::string always;                 // --color=always, on a terminal or not
  std::string automatic;              // --color=auto, capture on, on a terminal
};

// vt100 and dumb are descriptions without colours; the unknown name has no description.
const Row kRows[] = {
    {"xterm-256color", {"TERM=xterm-256color"}, kXterm, kXterm},
    {"NO_COLOR empty", {"TERM=xterm-256color", "NO_COLOR="}, kXterm, kXterm},
    {"NO_COLOR set", {"TERM=xterm-256color", "NO_COLOR=1"}, kXterm, kPlain},
    {"NO_COLOR 0", {"TERM=xterm-256color", "NO_COLOR=0"}, kXterm, kPlain},
    {"dumb", {"TERM=dumb"}, kAnsi, kPlain},
    {"vt100", {"TERM=vt100"}, kAnsi, kPlain},
    {"unknown", {"TERM=no-such-terminal-description"}, kAnsi, kPlain},
    {"empty TERM", {"TERM="}, kAnsi, kPlain},
    {"TERM unset", {}, kAnsi, kPlain},
};

std::vector<std::string> colours_on(std::string medium, const Row& row) {
  std::vector<std::string> args{"colours", std::move(medium)};
  args.insert(args.end(), row.settings.begin(), row.settings.end());
  return args;
}

TC(colour_on_a_terminal_from_its_description) {
  for (const Row& row : kRows) {
    const casework::context row_of(row.what);
    const ChildRun run = ran_well(colours_on("terminal", row));
    casework::soft::eq(value(run, "always"), row.always);
    casework::soft::eq(value(run, "automatic"), row.automatic);
    casework::soft::eq(value(run, "without_capture"), kPlain);
  }
}

// The description is looked up at the first coloured word and only then:
// a report that colours nothing (JSON, JUnit) never reads it.
TC(the_terminal_description_is_read_at_the_first_coloured_word_only) {
  const ChildRun run = ran_well({"reads"});
  for (const std::string setting : {"always", "automatic"}) {
    const casework::context setting_of("--color=", setting);
    casework::soft::eq(value(run, setting + "_reads_before"), "0");
    casework::soft::eq(value(run, setting + "_reads_after"), "1");
    casework::soft::eq(value(run, setting + "_painted"),
                       "\x1b[32mok\x1b(B\x1b[m\x1b[31mFAILED\x1b(B\x1b[m");
  }
}

TC(colour_through_a_pipe_only_when_always_asked) {
  for (const Row& row : kRows) {
    const casework::context row_of(row.what);
    const ChildRun run = ran_well(colours_on("pipe", row));
    casework::soft::eq(value(run, "always"), row.always);
    casework::soft::eq(value(run, "automatic"), kPlain);
  }
}

}  // namespace
}  // namespace terminal
