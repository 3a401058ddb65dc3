#include "os/console.hpp"

namespace casework::os {

// POSIX streams carry bytes as they are.
void use_binary_standard_streams() {}

}  // namespace casework::os
