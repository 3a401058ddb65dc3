// What the platforms' fault handlers share: publishing a filled record, parking, the last resort.
#pragma once

#include "os/fault.hpp"

namespace casework::os {

// Stops the calling thread for good (per platform); async-signal-safe.
[[noreturn]] void park();

// Ends the process with the last-resort line for `fault` and kStatusFailed;
// async-signal-safe.
[[noreturn]] void last_resort(const FaultRecord& fault);

// Marks `record` raised, counts it and tells the notice, then parks the
// calling thread; a thread that cannot park ends the process instead (with
// nothing written when the notice was told, with the last resort otherwise).
// Async-signal-safe.
[[noreturn]] void publish_and_park(FaultRecord& record);

}  // namespace casework::os
