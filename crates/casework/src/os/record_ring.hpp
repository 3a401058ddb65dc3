// RecordRing: a ring of bytes in memory that one writer and one reader share (two processes, or two
// threads), with the positions told through atomic stores.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace casework::os {

// The ring lays itself out at the start of the memory it is made in: its
// two positions, each on a cache line of its own, then its bytes. Both
// positions count every byte that ever went through, so the ring holds
// `head - tail` bytes. The writer appends and commits with a release store
// of the head; the reader sees, with an acquire load, every byte committed
// before (also after the writer has died), and gives room back with a release
// store of the tail. The ring holds no pointers: two processes may map it at
// different addresses.
class RecordRing {
 public:
  // Room for the ring's own positions before its bytes.
  static constexpr std::size_t kHeaderSize = 128;

  // Makes an empty ring in `memory` (aligned to 64 bytes, larger than the
  // header), with room for the rest of it.
  [[nodiscard]] static RecordRing* make_in(std::span<std::byte> memory);

  // Writer: appends as much of `bytes` as there is room for and commits it;
  // returns how much that was (0 when the ring is full).
  std::size_t put(std::string_view bytes);

  // Reader: the committed bytes not taken yet that follow one another in
  // memory (the rest, after the ring's end, comes next); empty when none.
  // Always inside the ring, whatever a writer that went wild left in it.
  [[nodiscard]] std::string_view committed() const;
  // Reader: the first `size` bytes of committed() are taken; their room goes
  // back to the writer.
  void take(std::size_t size);

  [[nodiscard]] std::size_t capacity() const { return static_cast<std::size_t>(capacity_); }

 private:
  explicit RecordRing(std::uint64_t capacity) : capacity_(capacity) {}
  [[nodiscard]] char* data() { return reinterpret_cast<char*>(this) + kHeaderSize; }
  [[nodiscard]] const char* data() const {
    return reinterpret_cast<const char*>(this) + kHeaderSize;
  }

  alignas(64) std::atomic<std::uint64_t> head_{0};  // bytes committed, written by the writer
  alignas(64) std::atomic<std::uint64_t> tail_{0};  // bytes taken, written by the reader
  std::uint64_t capacity_;
};

}  // namespace casework::os
