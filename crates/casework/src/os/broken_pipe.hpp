// Broken pipes: a write to a pipe nobody reads fails with an error instead of ending the process.
#pragma once

namespace casework::os {

// Called once at process entry. On POSIX systems a write to a pipe whose
// reader has gone raises SIGPIPE, which ends the process unreported; from
// here on the signal is caught and dropped, so the write fails with EPIPE and
// the harness reports an output error. A disposition the program was started
// with, or set before, other than the default is kept. Programs started from
// here get the default again. Windows has no such signal: the write fails.
void ignore_broken_pipe_signal();

}  // namespace casework::os
