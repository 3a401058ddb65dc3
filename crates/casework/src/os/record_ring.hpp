// RecordRing: a ring of bytes in memory that one writer and one reader share (two processes, or two
// threads), with the positions told through atomic stores.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace casework::os {

// The shared memory holds the two positions, each on a cache line of its
// own, then the bytes. Both positions count every byte that ever went
// through, so the ring holds `head - tail` bytes. The writer appends and
// commits with a release store of the head; the reader sees, with an acquire
// load, every byte committed before (also after the writer has died), and
// gives room back with a release store of the tail.
//
// A RecordRing is one side's handle on that memory: a copy (the copy a fork
// makes, say) is the other side's. Each side keeps its own position and the
// ring's size in its own memory, so a writer that goes wild and scribbles
// over the shared memory can make the reader see bytes that do not read
// back, never make it read outside the ring.
class RecordRing {
 public:
  // Room for the shared positions before the bytes.
  static constexpr std::size_t kHeaderSize = 128;

  // Makes an empty ring in `memory` (aligned to 64 bytes, larger than the
  // header), with room for the rest of it.
  explicit RecordRing(std::span<std::byte> memory);

  // Writer: appends as much of `bytes` as there is room for and commits it;
  // returns how much that was (0 when the ring is full).
  std::size_t put(std::string_view bytes);

  // Reader: the committed bytes not taken yet that follow one another in
  // memory (the rest, after the ring's end, comes next); empty when none.
  [[nodiscard]] std::string_view committed() const;
  // Reader: the first `size` bytes of committed() are taken; their room goes
  // back to the writer.
  void take(std::size_t size);

  [[nodiscard]] std::size_t capacity() const { return capacity_; }

 private:
  struct Positions {
    alignas(64) std::atomic<std::uint64_t> head{0};  // bytes committed, written by the writer
    alignas(64) std::atomic<std::uint64_t> tail{0};  // bytes taken, written by the reader
  };
  static_assert(sizeof(Positions) <= kHeaderSize);
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
                "the positions are shared between processes");

  Positions* shared_;
  char* bytes_;
  std::size_t capacity_;
  std::uint64_t mine_ = 0;  // this side's position: the head it committed, or the tail it gave back
  std::size_t at_ = 0;      // where in the bytes `mine_` stands
};

}  // namespace casework::os
