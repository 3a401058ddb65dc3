// Reading a small file whole on POSIX systems: open() and read() into the text, with nothing of
// the streams' machinery (the files read so are read as a run starts).
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "os/small_file.hpp"

namespace casework::os {

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  int fd = -1;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  std::string text;
  std::array<char, 4096> buffer;
  bool failed = false;
  while (true) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(fd);
  if (failed) return std::nullopt;
  return text;
}

}  // namespace casework::os
