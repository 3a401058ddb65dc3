// Standard descriptors that a program was started without stay taken, so no file the harness opens
// lands on them.
#pragma once

namespace casework::os {

// Called once at process entry, before any file is opened. A standard
// descriptor (0, 1, 2) that is closed would be the next one handed out: a log
// file opened then would receive the report meant for standard output. Each
// closed one is taken by the null device, opened for the other direction, so
// that using it fails as on the closed descriptor (and the failure is told).
void hold_standard_descriptors();

}  // namespace casework::os
