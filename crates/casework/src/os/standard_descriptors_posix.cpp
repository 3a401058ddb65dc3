// Closed standard descriptors on POSIX systems: the null device, opened for the other direction.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/standard_descriptors.hpp"

namespace casework::os {

void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Standard input is read, the others written: each is opened so that
    // its use fails with EBADF, as it did. Programs started from here get
    // it closed, as this one was.
    const int held = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (held < 0 || held == fd) continue;
    // A lower descriptor was free after all: move it into place.
    if (dup3(held, fd, O_CLOEXEC) < 0) {
      close(held);
      continue;
    }
    close(held);
  }
}

}  // namespace casework::os
