// Stack traces of the calling thread: return addresses and names for them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace casework::trace {

// The return addresses on the calling thread's stack, innermost first,
// starting with the caller of capture_stack().
[[nodiscard]] std::vector<void*> capture_stack();

// A name for the return address `address` (the call just before it): the
// function's demangled name and offset, from the platform's symbol lookup or
// else the module's own symbol table; else the module and offset; else the
// bare address.
[[nodiscard]] std::string describe_frame(void* address);

}  // namespace casework::trace
