// Writing to the standard output descriptor on POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "os/standard_output.hpp"

namespace casework::os {
namespace {

// Where write_standard_output() writes. Set before any case starts, never
// again.
int g_report = STDOUT_FILENO;

}  // namespace

bool write_standard_output(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(g_report, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

void flush_c_stdout() {
  if (ftrylockfile(stdout) != 0) return;
  // The lock is already held here, so the variant that does not take it again is enough.
  fflush_unlocked(stdout);
  funlockfile(stdout);
}

void keep_standard_output_for_report() {
  if (g_report != STDOUT_FILENO) return;
  fflush(stdout);
  // Close-on-exec: a program a case starts must not hold the report open.
  const int own = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (own < 0) return;
  int moved = 0;
  do {
    moved = dup2(STDERR_FILENO, STDOUT_FILENO);
  } while (moved < 0 && errno == EINTR);
  if (moved < 0) {
    close(own);
    return;
  }
  g_report = own;
}

}  // namespace casework::os
