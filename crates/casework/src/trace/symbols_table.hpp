// Function symbols of a program image and the lookup of the function that holds an address.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace casework::trace {

// One function: its address range [start, start + size) in the image's own
// address space (before relocation) and its linker name, as the image spells it.
struct FunctionSymbol {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::string name;
};

// The functions of one image, sorted by start address.
class SymbolTable {
 public:
  SymbolTable() = default;
  explicit SymbolTable(std::vector<FunctionSymbol> symbols);

  // The function whose range holds `address`, or null.
  [[nodiscard]] const FunctionSymbol* find(std::uint64_t address) const;

  [[nodiscard]] bool empty() const { return symbols_.empty(); }

 private:
  std::vector<FunctionSymbol> symbols_;
};

// The functions that `read` finds, or none when memory runs out on the way:
// a trace then goes without names rather than failing.
template <class Read>
[[nodiscard]] std::vector<FunctionSymbol> functions_or_none(Read read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    return {};
  } catch (const std::length_error&) {
    return {};
  }
}

// A linker name as a reader wants it: demangled where it is a C++ name.
[[nodiscard]] std::string demangle(const std::string& name);

}  // namespace casework::trace
