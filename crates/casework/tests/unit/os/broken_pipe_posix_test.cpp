// A write to a pipe nobody reads fails with EPIPE instead of ending the process.
#include "os/broken_pipe.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace casework::os {
namespace {

enum Finding : int {
  write_did_not_fail_with_epipe = 1,
  signal_ignored_not_caught = 2,
  disposition_not_kept = 4,
};

// In a child process with SIGPIPE set to `start_with`: makes the pipe
// signal harmless, writes to a pipe without reader, and reports the findings;
// a child ended by SIGPIPE gives -SIGPIPE.
int findings_in_child(void (*start_with)(int)) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, start_with);
    ignore_broken_pipe_signal();
    int found = 0;
    int ends[2];
    if (pipe(ends) != 0) _exit(100);
    close(ends[0]);
    const char byte = 'x';
    if (write(ends[1], &byte, 1) != -1 || errno != EPIPE) found |= write_did_not_fail_with_epipe;
    struct sigaction now{};
    sigaction(SIGPIPE, nullptr, &now);
    if (start_with == SIG_DFL && now.sa_handler == SIG_IGN) found |= signal_ignored_not_caught;
    if (start_with != SIG_DFL && now.sa_handler != start_with) found |= disposition_not_kept;
    _exit(found);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1000;
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

void own_handler(int) {}

TEST(BrokenPipeSignal, IsCaughtSoTheWriteFailsWithEpipe) {
  EXPECT_EQ(findings_in_child(SIG_DFL), 0);
}

TEST(BrokenPipeSignal, ADispositionSetBeforeIsKept) {
  EXPECT_EQ(findings_in_child(SIG_IGN), 0);
  EXPECT_EQ(findings_in_child(own_handler), 0);
}

}  // namespace
}  // namespace casework::os
