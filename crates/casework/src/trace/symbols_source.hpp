// ByteSource: bytes of a file read at offsets, for the symbol readers; open_file() opens one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace casework::trace {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  [[nodiscard]] virtual std::uint64_t size() const = 0;
  // Fills `out` from `offset`; false when the range is not wholly inside the
  // source or the read fails.
  [[nodiscard]] virtual bool read_at(std::uint64_t offset, std::span<std::byte> out) const = 0;
};

// `size` bytes of `file` at `offset`, or nothing when they are not all in the
// file or the read fails.
[[nodiscard]] std::optional<std::vector<std::byte>> read_range(const ByteSource& file,
                                                               std::uint64_t offset,
                                                               std::uint64_t size);

// The unsigned little-endian integer T at byte `at` of `bytes`, or 0 when it
// does not lie wholly inside them.
template <class T>
[[nodiscard]] T load_le(std::span<const std::byte> bytes, std::uint64_t at) {
  if (at > bytes.size() || sizeof(T) > bytes.size() - at) return 0;
  T value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) {
    value = static_cast<T>((value << 8) | static_cast<T>(bytes[at + i]));
  }
  return value;
}

// The file at `path`, read on demand; null when it cannot be opened.
[[nodiscard]] std::unique_ptr<ByteSource> open_file(const std::filesystem::path& path);

}  // namespace casework::trace
