// The function symbols of a PE image's COFF symbol table, as the GNU linker leaves it.
#pragma once

#include <vector>

#include "trace/symbols_source.hpp"
#include "trace/symbols_table.hpp"

namespace casework::trace {

// Function symbols with addresses relative to the image base; each reaches to
// the next function of its section (or the section's end). Empty when the file
// is not a PE image, is malformed, or carries no symbol table (stripped).
[[nodiscard]] std::vector<FunctionSymbol> read_coff_functions(const ByteSource& file);

}  // namespace casework::trace
