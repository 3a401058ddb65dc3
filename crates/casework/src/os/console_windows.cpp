/*
 * Flushes stdout and stderr before switching each to binary mode, so newlines pass through
 * unchanged.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "os/console.hpp"

namespace casework::os {

void use_binary_standard_streams() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace casework::os
