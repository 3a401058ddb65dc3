// open_file() on POSIX systems: open(), fstat() and pread().
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "trace/symbols_source.hpp"

namespace casework::trace {
namespace {

// Owns one descriptor from open_file() until destruction, with the size fixed at opening; copying
// is deleted because two owners would close it twice. Reads name their own offset, so they share
// no file position.
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override { ::close(fd_); }

  std::uint64_t size() const override { return size_; }

  bool read_at(std::uint64_t offset, std::span<std::byte> out) const override {
    if (offset > size_ || out.size() > size_ - offset) return false;
    std::size_t done = 0;
    // pread() may return fewer bytes than asked, so the rest is requested again; 0 means the file
    // ended before its recorded size.
    while (done < out.size()) {
      const ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> open_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Only a regular file has a size and offsets to rely on.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // A throwing `new` would leave the descriptor open; here null comes back and it is closed below.
  auto* source = new (std::nothrow) FileSource(fd, static_cast<std::uint64_t>(st.st_size));
  if (source == nullptr) ::close(fd);
  return std::unique_ptr<ByteSource>(source);
}

}  // namespace casework::trace
