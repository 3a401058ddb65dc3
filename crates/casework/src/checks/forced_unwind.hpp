// Thread cancellation: the one exception that a handler catching every exception must pass on.
#pragma once

namespace casework::checks {

// Called inside a handler that catches every exception: throws the exception
// being handled on when it is the C library's thread cancellation, which must
// go on unwinding; returns for any other.
void pass_on_cancellation();

}  // namespace casework::checks
