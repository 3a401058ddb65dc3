// The COFF symbol reader against the running test program's own image.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "trace/symbols_coff.hpp"
#include "trace/symbols_source.hpp"
#include "trace/symbols_table.hpp"

namespace casework::trace {
namespace {

[[gnu::noipa]] int coff_probe(int x) { return x * 3 + 1; }
[[gnu::noipa]] int other_coff_probe(int x) { return coff_probe(x) - 2; }

std::wstring program_path() {
  std::wstring path(32768, L'\0');
  const DWORD len = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(len);
  return path;
}

TEST(CoffSymbolsOfThisProgram, NameTheFunctionsAtTheirLoadedAddresses) {
  const auto file = open_file(program_path());
  ASSERT_NE(file, nullptr);
  const SymbolTable table(read_coff_functions(*file));
  ASSERT_FALSE(table.empty());
  const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  const struct {
    std::uintptr_t address;
    const char* name;
  } cases[] = {
      {reinterpret_cast<std::uintptr_t>(&coff_probe),
       "casework::trace::(anonymous namespace)::coff_probe(int)"},
      {reinterpret_cast<std::uintptr_t>(&other_coff_probe),
       "casework::trace::(anonymous namespace)::other_coff_probe(int)"},
  };
  for (const auto& c : cases) {
    const FunctionSymbol* at_entry = table.find(c.address - base);
    ASSERT_NE(at_entry, nullptr) << c.name;
    EXPECT_EQ(demangle(at_entry->name), c.name);
    EXPECT_EQ(at_entry->start, c.address - base);
  }
}

TEST(CoffSymbolsOfThisProgram, MissingFileCannotBeOpened) {
  EXPECT_EQ(open_file(L"C:\\nonexistent\\casework-program.exe"), nullptr);
}

}  // namespace
}  // namespace casework::trace
