// Broken pipes on Windows: a write to a pipe nobody reads fails on its own.
#include "os/broken_pipe.hpp"

namespace casework::os {

void ignore_broken_pipe_signal() {}

}  // namespace casework::os
