// SymbolTable: sorting and range lookup; demangling of linker names.
#include "trace/symbols_table.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace casework::trace {

SymbolTable::SymbolTable(std::vector<FunctionSymbol> symbols) : symbols_(std::move(symbols)) {
  std::erase_if(symbols_, [](const FunctionSymbol& s) { return s.size == 0 || s.name.empty(); });
  // Aliases share a start; the largest range comes first and wins.
  std::ranges::sort(symbols_, [](const FunctionSymbol& a, const FunctionSymbol& b) {
    return a.start != b.start ? a.start < b.start : a.size > b.size;
  });
}

const FunctionSymbol* SymbolTable::find(std::uint64_t address) const {
  // The symbols that start last at or before `address`; of these the largest.
  const auto after = std::ranges::upper_bound(symbols_, address, {}, &FunctionSymbol::start);
  if (after == symbols_.begin()) return nullptr;
  const std::uint64_t start = std::prev(after)->start;
  const auto first = std::ranges::lower_bound(symbols_, start, {}, &FunctionSymbol::start);
  return address - start < first->size ? &*first : nullptr;
}

std::string demangle(const std::string& name) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string out = status == 0 && demangled != nullptr ? std::string(demangled) : name;
  std::free(demangled);
  return out;
}

}  // namespace casework::trace
