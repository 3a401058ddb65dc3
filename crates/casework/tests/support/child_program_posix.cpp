// run_program() on POSIX systems: posix_spawn with the output in unlinked temporary files.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "support/child_program.hpp"

// Starts a program with posix_spawn, waits for it to end and returns its exit status or signal
// together with what it wrote. Standard output and standard error go into files and not pipes, so
// the child can write more than a pipe holds while the parent only waits. The files are therefore
// read after waitpid() has reaped the child. An error from making the files, spawning or waiting
// ends the run early, with its text in the result's problem field.
extern char** environ;

namespace casework::testing {
namespace {

// An unlinked temporary file, closed on exec: only the child that gets it as a
// standard descriptor writes into it.
class TempFile {
 public:
  TempFile() {
    std::string path = (std::filesystem::temp_directory_path() / "casework_run_XXXXXX").string();
    fd_ = mkostemp(path.data(), O_CLOEXEC);
    // With the name gone at once, the file lives only as long as a descriptor to it, even if the
    // test process is killed.
    if (fd_ >= 0) unlink(path.c_str());
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  [[nodiscard]] int fd() const { return fd_; }

  [[nodiscard]] std::string contents() const {
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
      // The child's descriptor shares its file offset with this one, so a plain read() would begin
      // where the child stopped writing; pread() takes its own offset.
      const ssize_t got = pread(fd_, buffer, sizeof buffer, at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    return text;
  }

 private:
  int fd_ = -1;
};

std::string system_text(int code) { return std::generic_category().message(code); }

}  // namespace

std::filesystem::path beside_this_program(std::string_view name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return self.parent_path() / name;
}

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const ProgramStart& start) {
  ProgramRun run;
  TempFile out;
  TempFile err;
  if (out.fd() < 0 || err.fd() < 0) {
    run.problem = "no temporary file: " + system_text(errno);
    return run;
  }
  std::string path = program.string();
  std::vector<std::string> words{path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into `words`, which must not grow or change until posix_spawn() has
  // returned.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (start.output_on_full_device) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  } else {
    // dup2 leaves close-on-exec off on the copy, so the child keeps its standard descriptor while
    // the original closes at exec.
    posix_spawn_file_actions_adddup2(&actions, out.fd(), 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err.fd(), 2);
  // As a program started afresh: no signal blocked (a case thread blocks some).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  // posix_spawn() returns the error number itself, so the message below uses `spawned` and not
  // errno.
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.problem = "cannot start " + path + ": " + system_text(spawned);
    return run;
  }
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) {
      run.problem = "cannot wait for " + path + ": " + system_text(errno);
      return run;
    }
  }
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
  run.out = out.contents();
  run.err = err.contents();
  return run;
}

}  // namespace casework::testing
