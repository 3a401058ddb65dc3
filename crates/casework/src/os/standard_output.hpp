// Writing bytes straight to the standard output descriptor, or to the report's own copy of it.
#pragma once

#include <cstddef>

namespace casework::os {

// Writes all `size` bytes to where standard output went when the process
// started (see keep_standard_output_for_report()); false (errno set) when the
// system refuses.
[[nodiscard]] bool write_standard_output(const char* data, std::size_t size);

// Flushes what the C library's stdout holds, unless another thread holds its
// lock (a crashed case may hold it for good): then nothing is waited for.
void flush_c_stdout();

// Called once, on the main thread before any case starts, when the report is
// a document that nothing else may stand in. write_standard_output() goes on
// to where standard output went, through a descriptor of its own that no
// program started from here inherits; the standard output descriptor (and
// the standard output handle on Windows) becomes a copy of standard error,
// so that what else the process writes there (C stdio, the descriptor
// itself, programs it starts) goes to standard error from then on. What the
// C library's stdout held before is written out first, where it was meant
// to go. When the system refuses, everything stays as it was.
void keep_standard_output_for_report();

}  // namespace casework::os
