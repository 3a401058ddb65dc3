// Writing bytes straight to the standard output descriptor.
#pragma once

#include <cstddef>

namespace casework::os {

// Writes all `size` bytes; false (errno set) when the system refuses.
[[nodiscard]] bool write_standard_output(const char* data, std::size_t size);

// Flushes what the C library's stdout holds, unless another thread holds its
// lock (a crashed case may hold it for good): then nothing is waited for.
void flush_c_stdout();

}  // namespace casework::os
