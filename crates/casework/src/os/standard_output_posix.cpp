// Writing to the standard output descriptor on POSIX systems.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "os/standard_output.hpp"

namespace casework::os {

bool write_standard_output(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(STDOUT_FILENO, data, size);
    // Interrupted before any byte went out, so the same range is tried again.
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

}  // namespace casework::os
