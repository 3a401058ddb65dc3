// Stack traces on Windows: CaptureStackBackTrace and the symbol handler of dbghelp.
#include <windows.h>
// dbghelp.h needs windows.h first.
#include <dbghelp.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "exec/backtrace.hpp"

namespace casework::exec {
namespace {

constexpr unsigned long max_frames = 250;

std::string hex(std::uintptr_t value) {
  char buffer[2 + 2 * sizeof(value) + 1];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

// dbghelp is single-threaded; every call goes through this lock.
std::mutex& symbol_lock() {
  // Allocated once and not deleted, so that a thread still running at exit finds the mutex alive.
  static std::mutex& lock = *new std::mutex;
  return lock;
}

}  // namespace

[[gnu::noinline]] std::vector<void*> capture_stack() {
  std::vector<void*> frames(max_frames);
  // Skipping one frame leaves out capture_stack itself, which has a frame of its own because it is
  // not inlined.
  const USHORT n = CaptureStackBackTrace(1, max_frames, frames.data(), nullptr);
  frames.resize(n);
  return frames;
}

std::string describe_frame(void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::lock_guard guard(symbol_lock());
  // Runs on the first call only, under the lock; a failure is remembered, and later calls go
  // straight to the module lookup below.
  static bool initialised = SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
  if (initialised) {
    // SYMBOL_INFO ends in a one-character name array, and the name runs on into the extra bytes. A
    // plain char array would not be aligned for the structure.
    alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + 256];
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = 255;
    DWORD64 displacement = 0;
    if (SymFromAddr(GetCurrentProcess(), static_cast<DWORD64>(at), &displacement, symbol)) {
      return std::string(symbol->Name) + "+" + hex(static_cast<std::uintptr_t>(displacement));
    }
  }
  HMODULE module = nullptr;
  // The flags make the second argument an address inside the module instead of a name, and leave
  // the reference count alone, so no FreeLibrary call is due.
  if (GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &module)) {
    char path[MAX_PATH];
    const DWORD len = GetModuleFileNameA(module, path, MAX_PATH);
    if (len > 0) {
      return std::string(path, len) + "+" + hex(at - reinterpret_cast<std::uintptr_t>(module));
    }
  }
  return hex(at);
}

}  // namespace casework::exec
