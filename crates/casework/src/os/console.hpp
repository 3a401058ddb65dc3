// Standard streams as byte streams: what the harness writes reaches stdout and stderr unchanged.
#pragma once

namespace casework::os {

// Called once at process entry, before anything is written. On Windows the C
// runtime would turn every "\n" into "\r\n"; the streams are switched to
// binary mode so every platform writes the same bytes.
void use_binary_standard_streams();

}  // namespace casework::os
