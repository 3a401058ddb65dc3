// RecordRing: appending, committing and taking bytes of the shared ring.
#include "os/record_ring.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace casework::os {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the ring's positions are shared between processes");
static_assert(sizeof(RecordRing) <= RecordRing::kHeaderSize);

RecordRing* RecordRing::make_in(std::span<std::byte> memory) {
  return ::new (static_cast<void*>(memory.data())) RecordRing(memory.size() - kHeaderSize);
}

std::size_t RecordRing::put(std::string_view bytes) {
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  const std::uint64_t room = capacity_ - (head - tail_.load(std::memory_order_acquire));
  const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size()));
  if (size == 0) return 0;
  const std::size_t at = static_cast<std::size_t>(head % capacity_);
  const std::size_t first = std::min(size, capacity() - at);
  std::memcpy(data() + at, bytes.data(), first);
  std::memcpy(data(), bytes.data() + first, size - first);
  head_.store(head + size, std::memory_order_release);
  return size;
}

std::string_view RecordRing::committed() const {
  const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
  const std::uint64_t head = head_.load(std::memory_order_acquire);
  const std::size_t at = static_cast<std::size_t>(tail % capacity_);
  const std::size_t size =
      static_cast<std::size_t>(std::min<std::uint64_t>(head - tail, capacity_ - at));
  return {data() + at, size};
}

void RecordRing::take(std::size_t size) {
  tail_.store(tail_.load(std::memory_order_relaxed) + size, std::memory_order_release);
}

}  // namespace casework::os
