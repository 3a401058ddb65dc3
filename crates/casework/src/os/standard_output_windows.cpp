// Writing to the standard output descriptor on Windows, through the C runtime's descriptor 1
// (in binary mode, see use_binary_standard_streams()), or the report's own copy of it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstdio>

#include "os/standard_output.hpp"

namespace casework::os {
namespace {

// The C runtime's descriptor that write_standard_output() writes to. Set
// before any case starts, never again.
int g_report = 1;

}  // namespace

bool write_standard_output(const char* data, std::size_t size) {
  while (size > 0) {
    const unsigned piece = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    const int wrote = _write(g_report, data, piece);
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// The Windows C runtime cannot try its stream locks.
void flush_c_stdout() { std::fflush(stdout); }

void keep_standard_output_for_report() {
  if (g_report != 1) return;
  std::fflush(stdout);
  const auto standard = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  if (standard == INVALID_HANDLE_VALUE || standard == nullptr ||
      reinterpret_cast<std::intptr_t>(standard) == -2) {
    return;
  }
  // Not inheritable: a program a case starts must not hold the report open.
  HANDLE own = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &own, 0, FALSE,
                      DUPLICATE_SAME_ACCESS) == FALSE) {
    return;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(own), _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    CloseHandle(own);
    return;
  }
  if (_dup2(2, 1) != 0) {
    _close(fd);
    return;
  }
  // The process's standard output handle, which programs started from here
  // get, is standard error's as well.
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
  g_report = fd;
}

}  // namespace casework::os
