// Where a faulting thread was: the frames its fault record keeps, and which of them it leaves out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "casework/casework.hpp"
#include "os/fault.hpp"
#include "os/fault_handler.hpp"

namespace fault_frames {
namespace {

using namespace casework;
using namespace casework::os;

// Feeds made-up addresses to keep_frames() and keep_frames_beyond() and compares what the record
// holds afterwards. The addresses are only compared and never read through, so any number will do.
// Frames run from the innermost outwards.
void* address(std::uintptr_t value) { return reinterpret_cast<void*>(value); }

std::vector<void*> kept(const FaultRecord& record) {
  return {record.frames, record.frames + record.frame_count};
}

TC(an_interrupted_instruction_is_kept_one_byte_on_as_a_return_address_is) {
  void* const frames[] = {address(0x1000), address(0x2000)};
  FaultRecord interrupted;
  // The flag says that the first frame is the interrupted instruction itself. A return address
  // lies just after its call, so a lookup that steps back one byte finds the call; 0x1001 makes
  // the same step end at 0x1000. The other frames stay unchanged.
  keep_frames(interrupted, frames, 2, true);
  soft::eq(kept(interrupted), std::vector<void*>{address(0x1001), address(0x2000)});
  FaultRecord returning;
  keep_frames(returning, frames, 2, false);
  soft::eq(kept(returning), std::vector<void*>{address(0x1000), address(0x2000)});
  // A jump to nowhere stays at nowhere.
  void* const nowhere[] = {nullptr};
  FaultRecord at_null;
  keep_frames(at_null, nowhere, 1, true);
  soft::eq(kept(at_null), std::vector<void*>{nullptr});
}

TC(the_record_keeps_the_innermost_frames_it_has_room_for) {
  std::vector<void*> frames;
  // Five frames more than fit, numbered from 1 so that none is null; the last five, the outermost,
  // are dropped.
  for (std::size_t i = 0; i < FaultRecord::kFrameCapacity + 5; ++i)
    frames.push_back(address(i + 1));
  FaultRecord record;
  keep_frames(record, frames.data(), frames.size(), false);
  eq(record.frame_count, FaultRecord::kFrameCapacity);
  soft::eq(kept(record),
           std::vector<void*>(frames.begin(), frames.begin() + FaultRecord::kFrameCapacity));
}

TC(a_handler_s_walk_is_kept_from_beyond_its_return_address) {
  // The walking function, the handler that called it, then the code that faulted.
  void* const frames[] = {address(0x10), address(0x20), address(0x30), address(0x40)};
  FaultRecord record;
  keep_frames_beyond(record, frames, 4, address(0x20));
  soft::eq(kept(record), std::vector<void*>{address(0x30), address(0x40)});
  // When the return address is not among the frames, only the first one, the walking function
  // itself, is left out.
  FaultRecord unknown;
  keep_frames_beyond(unknown, frames, 4, address(0x99));
  soft::eq(kept(unknown), std::vector<void*>{address(0x20), address(0x30), address(0x40)});
  FaultRecord empty;
  keep_frames_beyond(empty, frames, 0, address(0x20));
  soft::eq(empty.frame_count, std::size_t{0});
}

}  // namespace
}  // namespace fault_frames
