// run_program(): runs a program built beside this one, keeping what it wrote and how it ended.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace casework::testing {

// What a program wrote to its standard output and error, and how it ended.
struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not start or ended by a signal
  int signal = 0;   // the signal that ended it (POSIX), else 0
  std::string out;
  std::string err;
  std::string problem;  // why it could not be started or waited for; empty: it ran
};

// How a program is started: standard input on the null device, standard
// output and error into files of its own (read back when it has ended).
struct ProgramStart {
  // POSIX: standard output on /dev/full, where every write fails; `out` stays
  // empty. Windows has no such device: there it is not heeded.
  bool output_on_full_device = false;
};

// The program `name` in the directory of the running program (with the
// platform's executable suffix), found through /proc/self/exe on Linux and
// the module's file name on Windows.
[[nodiscard]] std::filesystem::path beside_this_program(std::string_view name);

// Runs `program` with `args` (the words after its name) in the environment
// of this process, with no signal blocked, and waits for it to end.
[[nodiscard]] ProgramRun run_program(const std::filesystem::path& program,
                                     const std::vector<std::string>& args,
                                     const ProgramStart& start = {});

}  // namespace casework::testing
