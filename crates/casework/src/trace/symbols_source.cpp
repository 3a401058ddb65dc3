// read_range(): a range of a ByteSource, read whole or not at all.
#include "trace/symbols_source.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace casework::trace {

std::optional<std::vector<std::byte>> read_range(const ByteSource& file, std::uint64_t offset,
                                                 std::uint64_t size) {
  if (offset > file.size() || size > file.size() - offset) return std::nullopt;
  std::vector<std::byte> bytes(static_cast<std::size_t>(size));
  if (!file.read_at(offset, bytes)) return std::nullopt;
  return bytes;
}

}  // namespace casework::trace
