// SymbolTable lookups at the edges of ranges, aliases, and demangling of linker names.
#include "trace/symbols_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace casework::trace {
namespace {

TEST(SymbolTable, FindsTheFunctionWhoseRangeHoldsTheAddress) {
  const SymbolTable table({{0x2000, 0x10, "second"},
                           {0x1000, 0x20, "first"},
                           {0x1000, 0x08, "first_alias"},
                           {0x3000, 0, "no_size"},
                           {0x4000, 0x100, "outer"},
                           {0x4010, 0x10, "inner"}});
  const struct {
    std::uint64_t address;
    const char* name;  // null: no function
  } cases[] = {
      {0x0fff, nullptr},
      {0x1000, "first"},
      {0x101f, "first"},
      {0x1020, nullptr},
      {0x2000, "second"},
      {0x200f, "second"},
      {0x2010, nullptr},
      {0x3000, nullptr},
      {0x4010, "inner"},
      {0x401f, "inner"},
      {~std::uint64_t{0}, nullptr},
  };
  for (const auto& c : cases) {
    const FunctionSymbol* found = table.find(c.address);
    if (c.name == nullptr) {
      EXPECT_EQ(found, nullptr) << std::hex << c.address << " " << found->name;
    } else {
      ASSERT_NE(found, nullptr) << std::hex << c.address;
      EXPECT_EQ(found->name, c.name) << std::hex << c.address;
    }
  }
}

TEST(SymbolTable, EmptyTableFindsNothing) {
  const SymbolTable table;
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find(0), nullptr);
}

TEST(Demangle, CxxNamesAreDemangledOthersKeptAsTheyAre) {
  EXPECT_EQ(demangle("_ZN8casework6detail10fail_checkEv"), "casework::detail::fail_check()");
  EXPECT_EQ(demangle("_ZN12_GLOBAL__N_15probeEi"), "(anonymous namespace)::probe(int)");
  EXPECT_EQ(demangle("main"), "main");
  EXPECT_EQ(demangle("_Z"), "_Z");
  EXPECT_EQ(demangle(""), "");
}

}  // namespace
}  // namespace casework::trace
