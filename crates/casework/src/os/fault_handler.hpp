// What the platforms' fault handlers share: publishing a filled record, parking, the last resort.
#pragma once

#include <cstddef>

#include "os/fault.hpp"

namespace casework::os {

// Stops the calling thread for good (per platform); async-signal-safe.
[[noreturn]] void park();

// Ends the process with the last-resort line for `fault` and kStatusFailed;
// async-signal-safe.
[[noreturn]] void last_resort(const FaultRecord& fault);

// Readies the platform's stack walk for use inside a fault handler, once;
// outside any handler.
void ready_frame_walk();

// Whether a faulting thread notes where it was (note_fault_frames()).
[[nodiscard]] bool fault_frames_asked();

// Notes `frames` (innermost first, `count` of them) as where the thread was,
// as many as the record holds; with `interrupted`, the first is the
// interrupted instruction itself. Async-signal-safe.
void keep_frames(FaultRecord& record, void* const* frames, std::size_t count, bool interrupted);

// Notes the frames that a fault handler called by ordinary code walked
// (`frames`, from its own frame on): those beyond `handler_return`, the
// return address into the handler, which is left out with everything above
// it; all but the first when it is not among them. Async-signal-safe.
void keep_frames_beyond(FaultRecord& record, void* const* frames, std::size_t count,
                        const void* handler_return);

// Marks `record` raised, counts it and tells the notice, then parks the
// calling thread; a thread that cannot park ends the process instead (with
// nothing written when the notice was told, with the last resort otherwise).
// Async-signal-safe.
[[noreturn]] void publish_and_park(FaultRecord& record);

}  // namespace casework::os
