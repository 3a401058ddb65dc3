// host(): a path as the harness prints it in failure locations, with the host's separator.
#pragma once

#include <string>
#include <string_view>

#include "casework/define.hpp"

namespace casework::testing {

inline std::string host(std::string_view path) {
  std::string out;
  for (const char c : path) out += detail::host_separator(c);
  return out;
}

}  // namespace casework::testing
