// Broken pipes on POSIX systems: SIGPIPE caught by a handler that does nothing.
#include <signal.h>

#include "os/broken_pipe.hpp"

namespace casework::os {
namespace {

// A caught signal, unlike an ignored one, is reset to the default in programs
// that the process starts: they still end on a broken pipe as usual.
void drop_signal(int) {}

}  // namespace

void ignore_broken_pipe_signal() {
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction dropping {};
  dropping.sa_handler = drop_signal;
  sigemptyset(&dropping.sa_mask);
  dropping.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &dropping, nullptr);
}

}  // namespace casework::os
