// The ELF symbol reader against the running test program's own file.
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <string>

#include "trace/symbols_elf.hpp"
#include "trace/symbols_source.hpp"
#include "trace/symbols_table.hpp"

namespace casework::trace {
namespace {

[[gnu::noipa]] int elf_probe(int x) { return x * 3 + 1; }
[[gnu::noipa]] int other_elf_probe(int x) { return elf_probe(x) - 2; }

// The load bias of the program: the first object the loader reports.
std::uintptr_t program_bias() {
  std::uintptr_t bias = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        *static_cast<std::uintptr_t*>(out) = info->dlpi_addr;
        return 1;
      },
      &bias);
  return bias;
}

TEST(ElfSymbolsOfThisProgram, NameTheFunctionsAtTheirLoadedAddresses) {
  const auto file = open_file("/proc/self/exe");
  ASSERT_NE(file, nullptr);
  const SymbolTable table(read_elf_functions(*file));
  ASSERT_FALSE(table.empty());
  const std::uintptr_t bias = program_bias();
  const struct {
    std::uintptr_t address;
    const char* name;
  } cases[] = {
      {reinterpret_cast<std::uintptr_t>(&elf_probe),
       "casework::trace::(anonymous namespace)::elf_probe(int)"},
      {reinterpret_cast<std::uintptr_t>(&other_elf_probe),
       "casework::trace::(anonymous namespace)::other_elf_probe(int)"},
  };
  for (const auto& c : cases) {
    const FunctionSymbol* at_entry = table.find(c.address - bias);
    ASSERT_NE(at_entry, nullptr) << c.name;
    EXPECT_EQ(demangle(at_entry->name), c.name);
    EXPECT_EQ(at_entry->start, c.address - bias);
    // The last byte of the function still belongs to it.
    const FunctionSymbol* at_end = table.find(at_entry->start + at_entry->size - 1);
    ASSERT_NE(at_end, nullptr);
    EXPECT_EQ(at_end->name, at_entry->name);
  }
}

TEST(ElfSymbolsOfThisProgram, MissingFileCannotBeOpened) {
  EXPECT_EQ(open_file("/nonexistent/casework-program"), nullptr);
  EXPECT_EQ(open_file("/proc/self"), nullptr);  // a directory
}

}  // namespace
}  // namespace casework::trace
