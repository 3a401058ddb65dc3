// The shared fixtures that cases built during a run, destroyed when the run ends.
#pragma once

namespace casework::shared {

// Destroys every shared fixture built so far, the last built first; a later
// get() builds it again.
void destroy_shared_fixtures();

}  // namespace casework::shared
