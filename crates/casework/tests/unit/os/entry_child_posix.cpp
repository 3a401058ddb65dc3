// A program for the os room's tests of what the harness does at process entry: it starts with the
// signal disposition or standard descriptors it is told, calls the unit, and exits with its
// findings.
//
//   casework_os_entry_child broken-pipe default|ignored|handler
//   casework_os_entry_child standard-descriptors [FD...]   (the descriptors to close first)
//
// The exit status holds one bit per expectation that failed (0: all held); 100
// and up: the program could not do what it was told. A process of its own,
// because the harness running the tests has made both calls already, and a
// copy of that process (fork) is no single-threaded start.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "os/broken_pipe.hpp"
#include "os/standard_descriptors.hpp"

namespace {

using namespace casework::os;

enum BrokenPipeFinding : int {
  write_did_not_fail_with_epipe = 1,
  signal_ignored_not_caught = 2,
  disposition_not_kept = 4,
};

void own_handler(int) {}

// With SIGPIPE set to `start_with`: makes the pipe signal harmless, writes to a
// pipe without reader; a program ended by SIGPIPE shows as such.
int broken_pipe(void (*start_with)(int)) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
  signal(SIGPIPE, start_with);
  ignore_broken_pipe_signal();
  int found = 0;
  int ends[2];
  if (pipe(ends) != 0) return 100;
  close(ends[0]);
  const char byte = 'x';
  if (write(ends[1], &byte, 1) != -1 || errno != EPIPE) found |= write_did_not_fail_with_epipe;
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  if (start_with == SIG_DFL && now.sa_handler == SIG_IGN) found |= signal_ignored_not_caught;
  if (start_with != SIG_DFL && now.sa_handler != start_with) found |= disposition_not_kept;
  return found;
}

enum DescriptorFinding : int {
  opened_on_a_standard_descriptor = 1,
  write_did_not_fail = 2,
  read_did_not_fail = 4,
  open_descriptor_changed = 8,
};

// Closes `closed`, holds the standard descriptors, opens a file, then checks
// every standard descriptor.
int standard_descriptors(const std::vector<int>& closed) {
  const int before = fcntl(2, F_GETFL);
  for (const int fd : closed) close(fd);
  hold_standard_descriptors();
  int found = 0;
  const int file = open("/dev/null", O_RDWR);
  if (file >= 0 && file <= 2) found |= opened_on_a_standard_descriptor;
  char byte = 'x';
  for (const int fd : closed) {
    if (fd == 0) {
      if (read(0, &byte, 1) != -1 || errno != EBADF) found |= read_did_not_fail;
    } else if (write(fd, &byte, 1) != -1 || errno != EBADF) {
      found |= write_did_not_fail;
    }
  }
  bool stderr_closed = false;
  for (const int fd : closed) stderr_closed = stderr_closed || fd == 2;
  if (!stderr_closed && fcntl(2, F_GETFL) != before) found |= open_descriptor_changed;
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "broken-pipe") {
    if (args[1] == "default") return broken_pipe(SIG_DFL);
    if (args[1] == "ignored") return broken_pipe(SIG_IGN);
    if (args[1] == "handler") return broken_pipe(own_handler);
  } else if (!args.empty() && args[0] == "standard-descriptors") {
    std::vector<int> closed;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] != "0" && args[i] != "1" && args[i] != "2") return 101;
      closed.push_back(args[i][0] - '0');
    }
    return standard_descriptors(closed);
  }
  return 101;
}
