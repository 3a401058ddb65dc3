// RecordRing: appending, committing and taking bytes of the shared ring.
#include "os/record_ring.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace casework::os {

// Constructing the positions in place resets both to zero, so the ring is constructed once and the
// other side works from a copy of the handle.
RecordRing::RecordRing(std::span<std::byte> memory)
    : shared_(::new (static_cast<void*>(memory.data())) Positions),
      bytes_(reinterpret_cast<char*>(memory.data()) + kHeaderSize),
      capacity_(memory.size() - kHeaderSize) {}

// With a capacity of 8, at_ at 6 and room for 5 bytes, 2 go to the end, 3 to the start, and at_
// becomes 3.
std::size_t RecordRing::put(std::string_view bytes) {
  const std::uint64_t held = mine_ - shared_->tail.load(std::memory_order_acquire);
  const std::size_t room = held < capacity_ ? capacity_ - static_cast<std::size_t>(held) : 0;
  const std::size_t size = std::min(room, bytes.size());
  if (size == 0) return 0;
  const std::size_t first = std::min(size, capacity_ - at_);
  std::memcpy(bytes_ + at_, bytes.data(), first);
  if (first != size) std::memcpy(bytes_, bytes.data() + first, size - first);
  at_ = first != size ? size - first : at_ + size;
  if (at_ == capacity_) at_ = 0;
  mine_ += size;
  // Stored after the copying, so a reader that sees the new head also sees the bytes.
  shared_->head.store(mine_, std::memory_order_release);
  return size;
}

std::string_view RecordRing::committed() const {
  const std::uint64_t held = shared_->head.load(std::memory_order_acquire) - mine_;
  // Clipping at the ring's end bounds the view whatever the shared head says.
  return {bytes_ + at_, static_cast<std::size_t>(std::min<std::uint64_t>(held, capacity_ - at_))};
}

void RecordRing::take(std::size_t size) {
  size = std::min(size, capacity_ - at_);
  at_ += size;
  if (at_ >= capacity_) at_ -= capacity_;
  mine_ += size;
  shared_->tail.store(mine_, std::memory_order_release);
}

}  // namespace casework::os
