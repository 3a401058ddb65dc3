// Stack traces on POSIX systems: backtrace(), dladdr() and the C++ demangler.
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exec/backtrace.hpp"

namespace casework::exec {
namespace {

constexpr int max_frames = 256;

std::string hex(std::uintptr_t value) {
  // Room for "0x", two digits per byte and the terminating null: 19 characters for an 8-byte
  // value.
  char buffer[2 + 2 * sizeof(value) + 1];
  std::snprintf(buffer, sizeof buffer, "0x%jx", static_cast<std::uintmax_t>(value));
  return buffer;
}

}  // namespace

// Must not be inlined: the first frame is erased below, and without a frame of its own that would
// be the caller's.
[[gnu::noinline]] std::vector<void*> capture_stack() {
  std::vector<void*> frames(max_frames);
  const int n = backtrace(frames.data(), max_frames);
  frames.resize(static_cast<std::size_t>(n));
  if (!frames.empty()) frames.erase(frames.begin());  // capture_stack itself
  return frames;
}

std::string describe_frame(void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  Dl_info info{};
  if (dladdr(address, &info) == 0) return hex(at);
  if (info.dli_sname != nullptr) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    // Demangling fails for a plain C name such as main, which is then shown as it is.
    std::string name = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
    // The demangler's result comes from malloc and has been copied into name; free accepts the
    // null of a failed call.
    std::free(demangled);
    const auto start = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    return name + "+" + hex(at - start);
  }
  if (info.dli_fname != nullptr) {
    // Without a symbol, the offset from the load base still identifies the place, wherever the
    // object was loaded.
    return std::string(info.dli_fname) + "+" +
           hex(at - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
  }
  return hex(at);
}

}  // namespace casework::exec
