// Thread cancellation: the one exception that a handler catching every exception must pass on.
#include "checks/forced_unwind.hpp"

#if defined(__GLIBCXX__) && !defined(_WIN32)
#include <cxxabi.h>
#define CASEWORK_FORCED_UNWIND 1
#endif

namespace casework::checks {

void pass_on_cancellation() {
#ifdef CASEWORK_FORCED_UNWIND
  try {
    throw;
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
  }
#endif
}

}  // namespace casework::checks
