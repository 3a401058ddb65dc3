// The ring of records: bytes come out as they went in, across the ring's end, and a full ring
// takes nothing until the reader gives room back.
#include "os/record_ring.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

#include "casework/casework.hpp"

namespace record_ring {
namespace {

using casework::os::RecordRing;

// The memory of a ring with room for `room` bytes.
template <std::size_t room>
struct RingMemory {
  alignas(64) std::array<std::byte, RecordRing::kHeaderSize + room> bytes{};
  RecordRing* ring = RecordRing::make_in(bytes);
};

// Everything the reader can take now, the part after the ring's end included.
std::string take_all(RecordRing& ring) {
  std::string out;
  for (std::string_view come = ring.committed(); !come.empty(); come = ring.committed()) {
    out += come;
    ring.take(come.size());
  }
  return out;
}

TC(bytes_come_out_in_order_across_the_rings_end) {
  RingMemory<8> memory;
  RecordRing& ring = *memory.ring;
  casework::soft::eq(ring.capacity(), 8u);
  casework::soft::eq(ring.committed(), "");
  casework::soft::eq(ring.put("abcde"), 5u);
  casework::soft::eq(ring.committed(), "abcde");
  ring.take(3);
  casework::soft::eq(ring.committed(), "de");
  // Six bytes of room: three up to the end, three from the start.
  casework::soft::eq(ring.put("fghijkl"), 6u);
  casework::soft::eq(ring.committed(), "defgh");
  ring.take(5);
  casework::soft::eq(ring.committed(), "ijk");
  ring.take(3);
  casework::soft::eq(ring.committed(), "");
}

TC(a_full_ring_takes_nothing_until_room_is_given_back) {
  RingMemory<4> memory;
  RecordRing& ring = *memory.ring;
  casework::soft::eq(ring.put("wxyz!"), 4u);
  casework::soft::eq(ring.put("!"), 0u);
  casework::soft::eq(ring.put(""), 0u);
  ring.take(1);
  casework::soft::eq(ring.put("!?"), 1u);
  casework::soft::eq(take_all(ring), "xyz!");
  casework::soft::eq(ring.put("1234"), 4u);
  casework::soft::eq(take_all(ring), "1234");
}

TC(a_writer_and_a_reader_on_two_threads_lose_no_byte) {
  // A small ring and pieces of every size up to more than it holds: the
  // writer waits for room again and again, and each piece goes in parts.
  RingMemory<61> memory;
  RecordRing& ring = *memory.ring;
  std::string sent;
  for (std::size_t i = 0; sent.size() < 200'000; ++i) {
    sent += std::string(i % 97, static_cast<char>('a' + i % 26));
    sent += '|';
  }
  std::thread writer([&] {
    for (std::string_view rest = sent; !rest.empty();) {
      const std::string_view piece = rest.substr(0, rest.size() % 83 + 1);
      std::string_view left = piece;
      while (!left.empty()) {
        left.remove_prefix(ring.put(left));
        if (!left.empty()) std::this_thread::yield();
      }
      rest.remove_prefix(piece.size());
    }
  });
  std::string got;
  while (got.size() < sent.size()) {
    const std::string_view come = ring.committed();
    if (come.empty()) {
      std::this_thread::yield();
      continue;
    }
    got += come;
    ring.take(come.size());
  }
  writer.join();
  casework::soft::eq(got.size(), sent.size());
  casework::soft::eq(got == sent, true);
}

}  // namespace
}  // namespace record_ring
