// Stack traces on Windows: CaptureStackBackTrace, the symbol handler of dbghelp, and the
// COFF symbol table of the module's image where dbghelp knows no name (GCC's debug format).
#include <windows.h>
// dbghelp.h needs windows.h first.
#include <dbghelp.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "lifetime/no_destructor.hpp"
#include "trace/backtrace.hpp"
#include "trace/symbols_coff.hpp"
#include "trace/symbols_source.hpp"
#include "trace/symbols_table.hpp"

namespace casework::trace {
namespace {

constexpr unsigned long kMaxFrames = 250;

std::string hex(std::uintptr_t value) {
  char buffer[2 + 2 * sizeof(value) + 1];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

// dbghelp is single-threaded; every call goes through this lock.
std::mutex& symbol_lock() {
  static lifetime::NoDestructor<std::mutex> lock;
  return *lock;
}

// The module's path, or empty.
std::wstring module_path(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (int tries = 0; tries < 6; ++tries) {
    const DWORD len = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (len == 0) return {};
    if (len < path.size()) {
      path.resize(len);
      return path;
    }
    path.resize(path.size() * 2);
  }
  return {};
}

// The symbol tables of the modules looked up so far, each read from the
// module's file once, at its first lookup; callers hold symbol_lock().
const SymbolTable& symbols_of(HMODULE module) {
  static lifetime::NoDestructor<std::map<HMODULE, SymbolTable>> kept_tables;
  auto& tables = *kept_tables;
  if (const auto it = tables.find(module); it != tables.end()) return it->second;
  SymbolTable table;
  if (const std::wstring path = module_path(module); !path.empty()) {
    if (const auto file = open_file(path)) table = SymbolTable(read_coff_functions(*file));
  }
  return tables.emplace(module, std::move(table)).first->second;
}

// The function name for a return address from its module's COFF symbol table.
std::string from_symbol_table(HMODULE module, std::uintptr_t at) {
  try {
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    // A return address may lie just past the end of a call that never returns.
    const FunctionSymbol* symbol = symbols_of(module).find(at - 1 - base);
    if (symbol == nullptr) return {};
    return demangle(symbol->name) + "+" + hex(at - base - symbol->start);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace

[[gnu::noinline]] std::vector<void*> capture_stack() {
  std::vector<void*> frames(kMaxFrames);
  const USHORT n = CaptureStackBackTrace(1, kMaxFrames, frames.data(), nullptr);
  frames.resize(n);
  return frames;
}

std::string describe_frame(void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  if (at == 0) return hex(at);
  std::lock_guard guard(symbol_lock());
  static bool initialised = SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
  if (initialised) {
    alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + 256];
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = 255;
    DWORD64 displacement = 0;
    if (SymFromAddr(GetCurrentProcess(), static_cast<DWORD64>(at - 1), &displacement, symbol)) {
      return demangle(symbol->Name) + "+" + hex(static_cast<std::uintptr_t>(displacement) + 1);
    }
  }
  HMODULE module = nullptr;
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(at - 1), &module)) {
    if (std::string named = from_symbol_table(module, at); !named.empty()) return named;
    char path[MAX_PATH];
    const DWORD len = GetModuleFileNameA(module, path, MAX_PATH);
    if (len > 0) {
      return std::string(path, len) + "+" + hex(at - reinterpret_cast<std::uintptr_t>(module));
    }
  }
  return hex(at);
}

}  // namespace casework::trace
