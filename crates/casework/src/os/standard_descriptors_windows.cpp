// Closed standard descriptors on Windows: the C runtime keeps descriptors 0 to 2 for them.
#include "os/standard_descriptors.hpp"

namespace casework::os {

// The C runtime sets up descriptors 0 to 2 for the standard handles at
// start-up, whether or not the program was given them: files opened later
// never get these descriptors, and writes to a missing stream fail.
void hold_standard_descriptors() {}

}  // namespace casework::os
