// The function symbols of an ELF file (64-bit, little-endian): .symtab, else .dynsym.
#pragma once

#include <vector>

#include "trace/symbols_source.hpp"
#include "trace/symbols_table.hpp"

namespace casework::trace {

// Function symbols with their link-time addresses; empty when the file is not
// such an ELF file, is malformed, or has no function symbols (stripped).
[[nodiscard]] std::vector<FunctionSymbol> read_elf_functions(const ByteSource& file);

}  // namespace casework::trace
