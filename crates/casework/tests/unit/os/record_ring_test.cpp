// The ring of records: bytes come out as they went in, across the ring's end, and a full ring
// takes nothing until the reader gives room back.
#include "os/record_ring.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

#include "casework/casework.hpp"

namespace record_ring {
namespace {

using casework::os::RecordRing;

// The memory of a ring with room for `room` bytes, and each side's handle.
template <std::size_t room>
struct RingMemory {
  alignas(64) std::array<std::byte, RecordRing::kHeaderSize + room> bytes{};
  RecordRing writer{bytes};
  RecordRing reader = writer;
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
  RecordRing& writer = memory.writer;
  RecordRing& reader = memory.reader;
  casework::soft::eq(reader.capacity(), 8u);
  casework::soft::eq(reader.committed(), "");
  casework::soft::eq(writer.put("abcde"), 5u);
  casework::soft::eq(reader.committed(), "abcde");
  reader.take(3);
  casework::soft::eq(reader.committed(), "de");
  // Six bytes of room: three up to the end, three from the start.
  casework::soft::eq(writer.put("fghijkl"), 6u);
  casework::soft::eq(reader.committed(), "defgh");
  reader.take(5);
  casework::soft::eq(reader.committed(), "ijk");
  reader.take(3);
  casework::soft::eq(reader.committed(), "");
  // Up to the ring's end exactly, then on from its start.
  casework::soft::eq(writer.put("12345"), 5u);
  casework::soft::eq(reader.committed(), "12345");
  reader.take(5);
  casework::soft::eq(writer.put("678"), 3u);
  casework::soft::eq(reader.committed(), "678");
}

TC(a_full_ring_takes_nothing_until_room_is_given_back) {
  RingMemory<4> memory;
  RecordRing& writer = memory.writer;
  RecordRing& reader = memory.reader;
  casework::soft::eq(writer.put("wxyz!"), 4u);
  casework::soft::eq(writer.put("!"), 0u);
  casework::soft::eq(writer.put(""), 0u);
  reader.take(1);
  casework::soft::eq(writer.put("!?"), 1u);
  casework::soft::eq(take_all(reader), "xyz!");
  casework::soft::eq(writer.put("1234"), 4u);
  casework::soft::eq(take_all(reader), "1234");
}

TC(scribbled_positions_never_take_the_reader_outside_the_ring) {
  RingMemory<16> memory;
  memory.writer.put("abcdefghij");
  memory.reader.take(6);
  const char* const begin =
      reinterpret_cast<const char*>(memory.bytes.data()) + RecordRing::kHeaderSize;
  // A case that went wild writes over the whole header: every position the
  // reader could then read is a byte of the ring.
  for (const int fill : {0x00, 0x01, 0x7f, 0xff}) {
    const casework::context note("header filled with ", fill);
    std::fill_n(memory.bytes.begin(), RecordRing::kHeaderSize, static_cast<std::byte>(fill));
    RecordRing reader = memory.reader;
    for (int i = 0; i < 5; ++i) {
      const std::string_view come = reader.committed();
      casework::soft::ge(come.data(), begin);
      casework::soft::le(come.data() + come.size(), begin + 16);
      reader.take(come.size() + 7);
    }
  }
}

TC(a_writer_and_a_reader_on_two_threads_lose_no_byte) {
  // A small ring and pieces of every size up to more than it holds: the
  // writer waits for room again and again, and each piece goes in parts.
  RingMemory<61> memory;
  RecordRing& writer = memory.writer;
  RecordRing& reader = memory.reader;
  std::string sent;
  for (std::size_t i = 0; sent.size() < 200'000; ++i) {
    sent += std::string(i % 97, static_cast<char>('a' + i % 26));
    sent += '|';
  }
  std::thread writing([&] {
    for (std::string_view rest = sent; !rest.empty();) {
      const std::string_view piece = rest.substr(0, rest.size() % 83 + 1);
      std::string_view left = piece;
      while (!left.empty()) {
        left.remove_prefix(writer.put(left));
        if (!left.empty()) std::this_thread::yield();
      }
      rest.remove_prefix(piece.size());
    }
  });
  std::string got;
  while (got.size() < sent.size()) {
    const std::string_view come = reader.committed();
    if (come.empty()) {
      std::this_thread::yield();
      continue;
    }
    got += come;
    reader.take(come.size());
  }
  writing.join();
  casework::soft::eq(got.size(), sent.size());
  casework::soft::eq(got == sent, true);
}

}  // namespace
}  // namespace record_ring
