// read_range() over bytes in memory: a range wholly inside the source, or nothing.
#include "trace/symbols_source.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "casework/casework.hpp"
#include "memory_source.hpp"

namespace symbols_source {
namespace {

using namespace casework::trace;

// A source whose reads all fail, though it claims a size.
class FailingSource final : public ByteSource {
 public:
  // The range asked for below fits into these 16 bytes, so the bounds are met and only the failed
  // read can make the result empty.
  std::uint64_t size() const override { return 16; }
  bool read_at(std::uint64_t, std::span<std::byte>) const override { return false; }
};

// Each byte holds its own index, up to 255, so data read from a wrong offset differs from what is
// expected.
std::vector<std::byte> counting(std::size_t size) {
  std::vector<std::byte> out;
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::byte>(i));
  return out;
}

TC(a_range_inside_the_source_is_read_whole) {
  const MemorySource file(counting(8));
  // Empty ranges count as inside, even the one at offset 8, just past the last byte.
  const struct { std::uint64_t offset, size; } inside[] = {{0, 8}, {2, 3}, {7, 1}, {8, 0}, {0, 0}};
  for (const auto& range : inside) {
    const casework::context at("offset ", range.offset, ", size ", range.size);
    const std::optional<std::vector<std::byte>> read = read_range(file, range.offset, range.size);
    casework::soft::eq(read.has_value(), true);
    // The soft check above does not end the case, so an empty result must not be dereferenced
    // below.
    if (!read) continue;
    const std::vector<std::byte> all = counting(8);
    casework::soft::eq(
        *read, std::vector<std::byte>(all.begin() + static_cast<long>(range.offset),
                                      all.begin() + static_cast<long>(range.offset + range.size)));
  }
}

TC(a_range_not_wholly_inside_gives_nothing) {
  const MemorySource file(counting(8));
  // An empty range that starts past the end is refused too. The last two pairs overflow 64 bits: 1
  // + (2^64 - 1) gives 0 and (2^64 - 1) + 2 gives 1, both of which would pass a test of offset +
  // size against 8.
  const struct {
    std::uint64_t offset, size;
  } outside[] = {
      {9, 0}, {0, 9}, {4, 5}, {8, 1}, {1, ~std::uint64_t{0}}, {~std::uint64_t{0}, 2},
  };
  for (const auto& range : outside) {
    const casework::context at("offset ", range.offset, ", size ", range.size);
    casework::soft::eq(read_range(file, range.offset, range.size).has_value(), false);
  }
}

TC(a_failed_read_gives_nothing) {
  casework::eq(read_range(FailingSource(), 0, 4).has_value(), false);
}

}  // namespace
}  // namespace symbols_source
