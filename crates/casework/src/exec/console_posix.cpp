#include "exec/console.hpp"

namespace casework::exec {

// POSIX streams carry bytes as they are.
void use_binary_standard_streams() {}

}  // namespace casework::exec
