/*
 * Keeps the C runtime from writing each newline on standard output and error as CR LF.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "exec/console.hpp"

namespace casework::exec {

void use_binary_standard_streams() {
  // Text already buffered goes out in the old mode.
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace casework::exec
