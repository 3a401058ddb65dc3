// The words of the command line on Windows: the wide command line, converted to UTF-8.
#include <windows.h>
// shellapi.h after windows.h.
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include "os/command_line.hpp"

namespace casework::os {
namespace {

std::string narrow(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out;
  if (size > 1) {
    out.resize(static_cast<std::size_t>(size - 1));
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  }
  return out;
}

// Whether `argv` holds the process's own words. The C runtime may hand main() a
// copy of __argv rather than __argv itself, so the words are compared.
bool is_process_argv(int argc, char** argv) {
  if (argv == nullptr || __argv == nullptr || argc != __argc) return false;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == nullptr || __argv[i] == nullptr || strcmp(argv[i], __argv[i]) != 0) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> command_words(int argc, char** argv) {
  std::vector<std::string> words;
  if (is_process_argv(argc, argv)) {
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
      if (count == argc) {
        for (int i = 0; i < count; ++i) words.push_back(narrow(wide[i]));
      }
      LocalFree(wide);
      if (count == argc) return words;
    }
  }
  if (argv == nullptr) return words;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) words.emplace_back(argv[i]);
  return words;
}

}  // namespace casework::os
