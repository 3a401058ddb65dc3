// The regular-file writers' primitives on POSIX systems: open(2) without blocking, fstat(2),
// O_EXCL, rename(2).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "os/file_primitives.hpp"

namespace casework::os::files {
namespace {

// A code of 0 means that the failing step left no errno, and gets a fixed text.
std::string errno_text(int code) {
  return code != 0 ? std::generic_category().message(code) : "failed to write the file";
}

// One write may take only part of the bytes, so the loop goes on with the rest; a call interrupted
// by a signal is repeated.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace

std::expected<void, CreateError> create_new_file(const std::filesystem::path& path,
                                                 std::string_view bytes) {
  // O_EXCL makes a taken name fail with EEXIST, on which replace_file() tries another name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int code = errno;
    return std::unexpected(CreateError{errno_text(code), code == EEXIST});
  }
  errno = 0;
  const bool written = write_all(fd, bytes);
  // Saved before close(), which may overwrite errno; the error of close() counts only when the
  // writing itself succeeded.
  int code = errno;
  const bool closed = ::close(fd) == 0;
  if (written && !closed) code = errno;
  if (written && closed) return {};
  ::unlink(path.c_str());
  // Not reported as a taken name, so replace_file() gives up instead of trying again.
  return std::unexpected(CreateError{errno_text(code), false});
}

std::expected<void, std::string> write_opened_regular(const std::filesystem::path& path,
                                                      std::string_view bytes, bool append) {
  // Without blocking: a FIFO that took the place of the file since it was
  // looked at is refused (or not opened at all) rather than waited for.
  const int fd = ::open(
      path.c_str(),
      O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
  if (fd < 0) return std::unexpected(errno_text(errno));
  struct stat status {};
  // Asks about the open descriptor, not the path, so the file checked is the one written even if
  // the path changes meanwhile.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string(kNotRegular));
  }
  errno = 0;
  // Emptied here rather than with O_TRUNC in open(), so nothing is cut before the file is known to
  // be regular. With `append` the truncation is skipped and O_APPEND puts each write at the end.
  const bool written = (append || ::ftruncate(fd, 0) == 0) && write_all(fd, bytes);
  const int code = errno;
  if (::close(fd) != 0 && written) return std::unexpected(errno_text(errno));
  if (!written) return std::unexpected(errno_text(code));
  return {};
}

std::expected<void, std::string> rename_over(const std::filesystem::path& from,
                                             const std::filesystem::path& to) {
  // Replaces `to` atomically but cannot cross file systems, which is why the temporary file is
  // made in the target's folder.
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno_text(errno));
  return {};
}

std::uint64_t process_number() { return static_cast<std::uint64_t>(::getpid()); }

}  // namespace casework::os::files
