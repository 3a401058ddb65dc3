// The words of the command line as UTF-8 texts, program name first.
#pragma once

#include <string>
#include <vector>

namespace casework::os {

// On Windows the process's own argv comes in the ANSI code page; its words
// are taken from the wide command line instead. Any other argv (or any argv
// on POSIX systems) is taken as it stands.
[[nodiscard]] std::vector<std::string> command_words(int argc, char** argv);

}  // namespace casework::os
