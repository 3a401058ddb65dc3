// The standard streams' locks on Windows: the C runtime offers no way to try its stream lock.
#include <windows.h>

#include "os/stream_lock.hpp"

namespace casework::os {

// The C runtime has no try-lock for its streams: a lock held for good is not
// seen here, and writes keep going through the runtime.
bool try_lock_stream(StandardStream) { return true; }

void unlock_stream(StandardStream) {}

bool write_past_buffer(StandardStream stream, std::string_view bytes) {
  HANDLE handle =
      GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD chunk = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(handle, at, chunk, &written, nullptr) || written == 0) return false;
    at += written;
    left -= written;
  }
  return true;
}

}  // namespace casework::os
