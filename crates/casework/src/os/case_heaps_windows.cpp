// Case threads' heaps on Windows: the process heap serves every thread, so there is nothing to
// keep.
#include "os/case_heaps.hpp"

namespace casework::os {

void keep_case_heaps() {}

void prepare_case_heap() {}

}  // namespace casework::os
