// Stack traces of the calling thread: return addresses and names for them.
#pragma once

#include <cstddef>
#include <span>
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

// describe_frame() of each of `frames`, worked out on a thread of its own with
// a roomy stack: demangling takes stack in proportion to the length of a name,
// far more than a small case stack may hold. Where no such thread can be
// started, or memory runs out on the way, frames are shown as bare addresses.
[[nodiscard]] std::vector<std::string> describe_frames(std::span<void* const> frames);

}  // namespace casework::trace
