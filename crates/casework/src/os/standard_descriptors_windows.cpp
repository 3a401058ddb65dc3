// Closed standard descriptors on Windows: the C runtime keeps descriptors 0 to 2 for them.
#include "os/standard_descriptors.hpp"

namespace casework::os {

// A standard handle the program was started without still holds its C
// runtime descriptor (with no handle behind it): files opened later never get
// descriptors 0 to 2, and writes to a missing stream fail.
void hold_standard_descriptors() {}

}  // namespace casework::os
