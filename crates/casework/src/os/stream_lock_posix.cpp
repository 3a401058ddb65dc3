// The standard streams' locks on POSIX systems: ftrylockfile, and write(2) past the stdio buffer.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "os/stream_lock.hpp"

namespace casework::os {
namespace {

FILE* file_of(StandardStream stream) { return stream == StandardStream::output ? stdout : stderr; }

int descriptor_of(StandardStream stream) {
  return stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

// Each success needs one unlock_stream() from the same thread, since the lock counts.
bool try_lock_stream(StandardStream stream) { return ftrylockfile(file_of(stream)) == 0; }

void unlock_stream(StandardStream stream) { funlockfile(file_of(stream)); }

// Takes no lock, so it gets through while another thread holds the stream's; text waiting in the
// stdio buffer is not flushed first.
bool write_past_buffer(StandardStream stream, std::string_view bytes) {
  const int fd = descriptor_of(stream);
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may be short: 4 of 10 bytes taken leaves 6 for the next round.
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace casework::os
