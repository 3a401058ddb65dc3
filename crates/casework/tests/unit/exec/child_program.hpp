// run_child(): runs a program that sits beside the running one and gives back its exit status and output.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace casework::testing {

struct ChildEnd {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

namespace child_detail {

inline std::filesystem::path own_directory() {
#if defined(_WIN32)
  wchar_t path[MAX_PATH];
  const DWORD size = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, size)).parent_path();
#else
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

inline unsigned long process_id() {
#if defined(_WIN32)
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace child_detail

// Runs `program` (a file name beside the running program) with `arguments`
// (words parted by single spaces, without quotes), its standard output and
// error going to files of their own that are read back and removed. On POSIX
// systems the program is spawned directly (a shell would change the process's
// signal dispositions while it waits), on Windows through the command shell.
inline ChildEnd run_child(std::string_view program, std::string_view arguments) {
  static std::atomic<unsigned> calls{0};
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string stem = "casework_child_" + std::to_string(child_detail::process_id()) + "_" +
                           std::to_string(++calls);
  const std::filesystem::path out = dir / (stem + ".out");
  const std::filesystem::path err = dir / (stem + ".err");
  const std::filesystem::path exe = child_detail::own_directory() / program;
  std::fflush(nullptr);
  ChildEnd end;
#if defined(_WIN32)
  // cmd.exe drops the first and the last quote of a command that starts with one.
  const std::string command = "\"\"" + exe.string() + "\" " + std::string(arguments) + " >\"" +
                              out.string() + "\" 2>\"" + err.string() + "\"\"";
  end.status = std::system(command.c_str());
#else
  std::vector<std::string> words{exe.string()};
  for (std::string_view rest = arguments; !rest.empty();) {
    const std::size_t space = rest.find(' ');
    words.emplace_back(rest.substr(0, space));
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int raw = 0;
  if (spawned == 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) {
    end.status = WEXITSTATUS(raw);
  }
#endif
  end.out = child_detail::slurp(out);
  end.err = child_detail::slurp(err);
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
  std::filesystem::remove(err, ignored);
  return end;
}

}  // namespace casework::testing
