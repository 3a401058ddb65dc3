// Thread cancellation: the handler that lets it go on unwinding where every exception is caught.
#pragma once

#if defined(__GLIBCXX__) && !defined(_WIN32)
#include <cxxabi.h>

// Stands before a `catch (...)`: the C library's thread cancellation, a
// forced unwinding that no handler may end, goes on unwinding.
#define CASEWORK_PASS_ON_CANCELLATION   \
  catch (const abi::__forced_unwind&) { \
    throw;                              \
  }
#else
#define CASEWORK_PASS_ON_CANCELLATION
#endif
