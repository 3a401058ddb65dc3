// Writing to the standard output descriptor on Windows, through the C runtime's descriptor 1
// (in binary mode, see use_binary_standard_streams()).
#include <io.h>

#include <climits>
#include <cstdio>

#include "os/standard_output.hpp"

namespace casework::os {

bool write_standard_output(const char* data, std::size_t size) {
  while (size > 0) {
    const unsigned piece = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    const int wrote = _write(1, data, piece);
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// The Windows C runtime cannot try its stream locks.
void flush_c_stdout() { std::fflush(stdout); }

}  // namespace casework::os
