// The name of the machine a run is on, as the reports name it.
#pragma once

#include <string>

namespace casework::os {

// The machine's host name in UTF-8; empty when the system does not tell.
[[nodiscard]] std::string host_name();

}  // namespace casework::os
