// SymbolTable lookups at the edges of ranges, aliases, and demangling of linker names.
#include "trace/symbols_table.hpp"

#include <charconv>
#include <cstdint>
#include <string>

#include "casework/casework.hpp"

namespace symbol_table {
namespace {

using namespace casework::trace;

// Sixteen digits hold the largest 64-bit value. to_chars writes no terminator, so the string is
// built from the end it returns.
std::string hex(std::uint64_t value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  return "0x" + std::string(digits, end);
}

TC(finds_the_function_whose_range_holds_the_address) {
  // The entries are deliberately out of address order. Two share the start 0x1000, where the
  // longer one is expected, and "inner" lies within "outer", where the innermost is expected.
  const SymbolTable table({{0x2000, 0x10, "second"},
                           {0x1000, 0x20, "first"},
                           {0x1000, 0x08, "first_alias"},
                           {0x3000, 0, "no_size"},
                           {0x4000, 0x100, "outer"},
                           {0x4010, 0x10, "inner"}});
  // The addresses probe both edges of a range: "first" covers 0x1000 to 0x101f, so 0x0fff and
  // 0x1020 belong to nothing. A function of size 0 holds no address, not even its own start.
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
    const casework::context at("address ", hex(c.address));
    const FunctionSymbol* found = table.find(c.address);
    if (c.name == nullptr) {
      // The name of what was found instead, if anything.
      casework::soft::eq(found == nullptr ? nullptr : found->name.c_str(), nullptr);
    } else {
      // The pointer is checked before the next line reads the name through it.
      casework::ne(found, nullptr);
      casework::soft::eq(found->name, c.name);
    }
  }
}

TC(empty_table_finds_nothing) {
  const SymbolTable table;
  casework::soft::check(table.empty(), "a table made of nothing is not empty");
  casework::soft::eq(table.find(0), nullptr);
}

TC(demangle_cxx_names_are_demangled_others_kept_as_they_are) {
  casework::soft::eq(demangle("_ZN8casework6detail10fail_checkEv"),
                     "casework::detail::fail_check()");
  // The mangled form spells an anonymous namespace as the 12-character name _GLOBAL__N_1; the
  // final "i" is the int parameter.
  casework::soft::eq(demangle("_ZN12_GLOBAL__N_15probeEi"), "(anonymous namespace)::probe(int)");
  casework::soft::eq(demangle("main"), "main");
  // The prefix alone is not a complete mangled name, so it comes back unchanged.
  casework::soft::eq(demangle("_Z"), "_Z");
  casework::soft::eq(demangle(""), "");
}

}  // namespace
}  // namespace symbol_table
