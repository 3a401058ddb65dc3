// The C runtime's locks of the standard streams: taking one without waiting, writing past it.
#pragma once

#include <string_view>

namespace casework::os {

enum class StandardStream { output, error };

// Takes the C runtime's lock of `stream` when no other thread has it (the
// lock counts: the runtime's own writes take it again). Where the runtime
// cannot try its lock, this is a no-op that always succeeds.
[[nodiscard]] bool try_lock_stream(StandardStream stream);
void unlock_stream(StandardStream stream);

// Writes `bytes` straight to the stream's descriptor, past the C runtime's
// buffer and lock. False when the system refused a write.
[[nodiscard]] bool write_past_buffer(StandardStream stream, std::string_view bytes);

}  // namespace casework::os
