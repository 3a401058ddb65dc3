// The host name on POSIX systems: gethostname().
#include <unistd.h>

#include <array>
#include <cstring>

#include "os/host_name.hpp"

namespace casework::os {

std::string host_name() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  return std::string(name.data(), ::strnlen(name.data(), name.size()));
}

}  // namespace casework::os
