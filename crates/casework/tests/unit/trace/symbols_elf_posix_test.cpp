// The ELF symbol reader against the running test program's own file.
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "casework/casework.hpp"
#include "trace/symbols_elf.hpp"
#include "trace/symbols_source.hpp"
#include "trace/symbols_table.hpp"

namespace elf_symbols::of_this_program {
namespace {

using namespace casework::trace;

// Neither probe may be inlined or cloned: the cases need one symbol and one address for each.
[[gnu::noipa]] int elf_probe(int x) { return x * 3 + 1; }
[[gnu::noipa]] int other_elf_probe(int x) { return elf_probe(x) - 2; }

// The load bias of the program: the first object the loader reports.
std::uintptr_t program_bias() {
  std::uintptr_t bias = 0;
  // The callback gets `bias` through the untyped pointer, since a lambda that captured it could
  // not convert to the plain function pointer this call takes.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        *static_cast<std::uintptr_t*>(out) = info->dlpi_addr;
        // A nonzero result ends the walk. Going on would let each shared library overwrite the
        // program's bias with its own.
        return 1;
      },
      &bias);
  return bias;
}

TC(name_the_functions_at_their_loaded_addresses) {
  // This link leads to the running executable whatever the working directory or the name it was
  // started by.
  const auto file = open_file("/proc/self/exe");
  casework::ne(file, nullptr);
  const SymbolTable table(read_elf_functions(*file));
  casework::check(!table.empty(), "the program's own file has no function symbols");
  const std::uintptr_t bias = program_bias();
  const struct {
    std::uintptr_t address;
    const char* name;
  } cases[] = {
      {reinterpret_cast<std::uintptr_t>(&elf_probe),
       "elf_symbols::of_this_program::(anonymous namespace)::elf_probe(int)"},
      {reinterpret_cast<std::uintptr_t>(&other_elf_probe),
       "elf_symbols::of_this_program::(anonymous namespace)::other_elf_probe(int)"},
  };
  for (const auto& c : cases) {
    const casework::context probe("function ", c.name);
    // Symbol values are link-time addresses, so the bias has to come off the run-time address
    // first. It is 0 for a program linked at a fixed address, where the subtraction changes
    // nothing.
    const FunctionSymbol* at_entry = table.find(c.address - bias);
    casework::ne(at_entry, nullptr);
    casework::soft::eq(demangle(at_entry->name), c.name);
    casework::soft::eq(at_entry->start, c.address - bias);
    // The last byte of the function still belongs to it.
    const FunctionSymbol* at_end = table.find(at_entry->start + at_entry->size - 1);
    // A range is half-open: a function at 0x1130 of size 0x2a ends with byte 0x1159, so the lookup
    // uses start + size - 1.
    casework::ne(at_end, nullptr);
    casework::soft::eq(at_end->name, at_entry->name);
  }
}

// POSIX lets a directory be opened for reading, so the second path covers a different refusal from
// that of a path that does not exist.
TC(missing_file_cannot_be_opened) {
  casework::soft::eq(open_file("/nonexistent/casework-program"), nullptr);
  casework::soft::eq(open_file("/proc/self"), nullptr);  // a directory
}

}  // namespace
}  // namespace elf_symbols::of_this_program
