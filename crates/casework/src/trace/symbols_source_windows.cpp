// open_file() on Windows: CreateFileW and ReadFile at offsets.
#include <windows.h>

#include <new>

#include "trace/symbols_source.hpp"

namespace casework::trace {
namespace {

// Owns one file handle from open_file() until destruction, with the size fixed at opening; copying
// is deleted because two owners would close it twice. Every ReadFile call carries its own offset,
// so no read depends on where the last one stopped.
class FileSource final : public ByteSource {
 public:
  FileSource(HANDLE file, std::uint64_t size) : file_(file), size_(size) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override { CloseHandle(file_); }

  std::uint64_t size() const override { return size_; }

  bool read_at(std::uint64_t offset, std::span<std::byte> out) const override {
    if (offset > size_ || out.size() > size_ - offset) return false;
    std::size_t done = 0;
    while (done < out.size()) {
      const std::uint64_t at = offset + done;
      // The 64-bit offset is split in halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
      OVERLAPPED where{};
      where.Offset = static_cast<DWORD>(at & 0xffffffffu);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      const std::size_t left = out.size() - done;
      // ReadFile counts in 32 bits, so a longer range goes in pieces of at most 1 GiB: 3 GiB takes
      // at least three calls.
      const DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
      DWORD got = 0;
      if (!ReadFile(file_, out.data() + done, want, &got, &where) || got == 0) return false;
      done += got;
    }
    return true;
  }

 private:
  HANDLE file_;
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> open_file(const std::filesystem::path& path) {
  // Others may read, rename or delete the file meanwhile, but opening it for writing is refused.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
    CloseHandle(file);
    return nullptr;
  }
  auto* source = new (std::nothrow) FileSource(file, static_cast<std::uint64_t>(size.QuadPart));
  if (source == nullptr) CloseHandle(file);
  return std::unique_ptr<ByteSource>(source);
}

}  // namespace casework::trace
