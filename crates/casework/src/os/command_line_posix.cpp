// The words of the command line on POSIX systems: argv as it stands.
#include "os/command_line.hpp"

namespace casework::os {

std::vector<std::string> command_words(int argc, char** argv) {
  std::vector<std::string> words;
  if (argv == nullptr) return words;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) words.emplace_back(argv[i]);
  return words;
}

}  // namespace casework::os
