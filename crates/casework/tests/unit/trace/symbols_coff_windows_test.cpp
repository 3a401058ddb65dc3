// The COFF symbol reader against the running test program's own image.
#include <windows.h>

#include <cstdint>
#include <string>

#include "casework/casework.hpp"
#include "trace/symbols_coff.hpp"
#include "trace/symbols_source.hpp"
#include "trace/symbols_table.hpp"

namespace coff_symbols::of_this_program {
namespace {

using namespace casework::trace;

// The attribute keeps calls to the probes from being inlined or specialised, so each stays a
// function of its own with a symbol and an address to look up.
[[gnu::noipa]] int coff_probe(int x) { return x * 3 + 1; }
[[gnu::noipa]] int other_coff_probe(int x) { return coff_probe(x) - 2; }

std::wstring program_path() {
  // GetModuleFileNameW with a null module gives the path of the running executable. It returns the
  // length without the terminator, to which the buffer is cut; a failure returns 0 and leaves an
  // empty path.
  std::wstring path(32768, L'\0');
  const DWORD len = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(len);
  return path;
}

TC(name_the_functions_at_their_loaded_addresses) {
  const auto file = open_file(program_path());
  casework::ne(file, nullptr);
  const SymbolTable table(read_coff_functions(*file));
  casework::check(!table.empty(), "the program's own image has no function symbols");
  // The image may be loaded at a different address on each run, while the table holds addresses
  // relative to the image base. Loaded at 0x140000000, a function at 0x140001010 is looked up as
  // 0x1010.
  const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  const struct {
    std::uintptr_t address;
    const char* name;
  } cases[] = {
      {reinterpret_cast<std::uintptr_t>(&coff_probe),
       "coff_symbols::of_this_program::(anonymous namespace)::coff_probe(int)"},
      {reinterpret_cast<std::uintptr_t>(&other_coff_probe),
       "coff_symbols::of_this_program::(anonymous namespace)::other_coff_probe(int)"},
  };
  for (const auto& c : cases) {
    const casework::context probe("function ", c.name);
    const FunctionSymbol* at_entry = table.find(c.address - base);
    casework::ne(at_entry, nullptr);
    casework::soft::eq(demangle(at_entry->name), c.name);
    // A lookup accepts an address anywhere within a function, so the name alone would not show
    // that the recorded start is exact.
    casework::soft::eq(at_entry->start, c.address - base);
  }
}

TC(missing_file_cannot_be_opened) {
  casework::soft::eq(open_file(L"C:\\nonexistent\\casework-program.exe"), nullptr);
}

}  // namespace
}  // namespace coff_symbols::of_this_program
