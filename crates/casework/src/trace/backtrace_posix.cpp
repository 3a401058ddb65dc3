// Stack traces on POSIX systems: backtrace(), dladdr(), and the ELF symbol table of the
// loaded object where dladdr() knows no name (functions not exported, static programs).
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "lifetime/no_destructor.hpp"
#include "trace/backtrace.hpp"
#include "trace/symbols_elf.hpp"
#include "trace/symbols_source.hpp"
#include "trace/symbols_table.hpp"

namespace casework::trace {
namespace {

constexpr int kMaxFrames = 256;

std::string hex(std::uintptr_t value) {
  char buffer[2 + 2 * sizeof(value) + 1];
  std::snprintf(buffer, sizeof buffer, "0x%jx", static_cast<std::uintmax_t>(value));
  return buffer;
}

// The loaded object whose segments hold an address.
struct LoadedObject {
  std::string path;  // empty: the program itself
  std::uintptr_t bias = 0;
  bool found = false;
};

int find_object(dl_phdr_info* info, std::size_t, void* data) {
  auto& [address, object] = *static_cast<std::pair<std::uintptr_t, LoadedObject*>*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (address - start < segment.p_memsz) {
      object->path = info->dlpi_name != nullptr ? info->dlpi_name : "";
      object->bias = info->dlpi_addr;
      object->found = true;
      return 1;
    }
  }
  return 0;
}

LoadedObject object_holding(std::uintptr_t address) {
  LoadedObject object;
  std::pair<std::uintptr_t, LoadedObject*> query{address, &object};
  dl_iterate_phdr(find_object, &query);
  return object;
}

// The symbol tables read so far, one per object file, each read once at its
// first lookup and kept (never destroyed: threads may still fail at exit).
const SymbolTable& symbols_of(const std::string& path) {
  static lifetime::NoDestructor<std::mutex> lock;
  static lifetime::NoDestructor<std::map<std::string, SymbolTable>> kept_tables;
  auto& tables = *kept_tables;
  std::lock_guard guard(*lock);
  if (const auto it = tables.find(path); it != tables.end()) return it->second;
  SymbolTable table;
  if (const auto file = open_file(path.empty() ? "/proc/self/exe" : path)) {
    table = SymbolTable(read_elf_functions(*file));
  }
  return tables.emplace(path, std::move(table)).first->second;
}

// The function name for a return address from the object's own symbol table.
std::string from_symbol_table(std::uintptr_t at) {
  try {
    const LoadedObject object = object_holding(at - 1);
    if (!object.found) return {};
    // A return address may lie just past the end of a call that never returns.
    const FunctionSymbol* symbol = symbols_of(object.path).find(at - 1 - object.bias);
    if (symbol == nullptr) return {};
    return demangle(symbol->name) + "+" + hex(at - object.bias - symbol->start);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace

[[gnu::noinline]] std::vector<void*> capture_stack() {
  std::vector<void*> frames(kMaxFrames);
  const int n = backtrace(frames.data(), kMaxFrames);
  frames.resize(static_cast<std::size_t>(n));
  // Leave out everything up to our caller: capture_stack itself, and any frame
  // a wrapper of backtrace() adds (as sanitizers do).
  void* const caller = __builtin_return_address(0);
  std::size_t own = 0;
  while (own < frames.size() && frames[own] != caller) ++own;
  if (own == frames.size()) own = std::min<std::size_t>(1, frames.size());
  frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(own));
  return frames;
}

std::string describe_frame(void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  if (at == 0) return hex(at);
  Dl_info info{};
  const bool known = dladdr(reinterpret_cast<void*>(at - 1), &info) != 0;
  if (known && info.dli_sname != nullptr) {
    const auto start = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    return demangle(info.dli_sname) + "+" + hex(at - start);
  }
  if (std::string named = from_symbol_table(at); !named.empty()) return named;
  if (known && info.dli_fname != nullptr) {
    return std::string(info.dli_fname) + "+" +
           hex(at - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
  }
  return hex(at);
}

}  // namespace casework::trace
