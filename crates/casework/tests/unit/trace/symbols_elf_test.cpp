// read_elf_functions() over ELF images laid out in memory: what counts as a function, which
// table is read, and malformed or truncated files giving no names instead of a crash.
#include "trace/symbols_elf.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "memory_source.hpp"

namespace elf_symbols {
namespace {

using namespace casework::trace;

constexpr std::uint8_t func = 2;
constexpr std::uint8_t object = 1;
constexpr std::uint32_t symtab = 2;
constexpr std::uint32_t dynsym = 11;

// The defaults give a function in section 1 but with size 0, so an entry meant to be found must
// state its size. Section 0 marks a symbol that is imported rather than defined.
struct ElfSymbol {
  std::string name;
  std::uint8_t type = func;
  std::uint16_t section = 1;
  std::uint64_t value = 0;
  std::uint64_t size = 0;
};

struct ElfTable {
  std::uint32_t type = symtab;
  std::vector<ElfSymbol> symbols;
};

// Header, then for each table its strings and entries, then the section
// headers last: [0] null, then a symbol table and its string table per table.
std::vector<std::byte> elf_image(const std::vector<ElfTable>& tables) {
  std::vector<std::byte> out(64);
  // Written little-endian, the value becomes the byte 0x7f followed by "ELF".
  put_le(out, 0, 0x464c457f, 4);
  put_le(out, 4, 2, 1);  // 64-bit
  put_le(out, 5, 1, 1);  // little-endian
  // The section headers come last, so the offsets and sizes they need are kept here while the
  // contents are being laid out.
  struct Placed {
    std::uint64_t symbols_at, symbols_size, strings_at, strings_size;
  };
  std::vector<Placed> placed;
  for (const ElfTable& t : tables) {
    Placed p{};
    p.strings_at = out.size();
    // An ELF string table opens with a NUL, which makes offset 0 the empty name. The names "f" and
    // "g" therefore get offsets 1 and 3.
    std::string strings(1, '\0');
    std::vector<std::uint64_t> names;
    for (const ElfSymbol& s : t.symbols) {
      names.push_back(strings.size());
      strings += s.name + '\0';
    }
    put_text(out, out.size(), strings);
    p.strings_size = strings.size();
    p.symbols_at = out.size();
    for (std::size_t i = 0; i < t.symbols.size(); ++i) {
      // The offset is taken before the writes grow the buffer. The last of them ends at at + 24,
      // the size of a 64-bit symbol entry, and the bytes skipped in between are zero.
      const std::size_t at = out.size();
      const ElfSymbol& s = t.symbols[i];
      put_le(out, at, names[i], 4);
      // This byte holds the type in its low four bits and the binding in the high four, so writing
      // the type alone makes a local symbol.
      put_le(out, at + 4, s.type, 1);
      put_le(out, at + 6, s.section, 2);
      put_le(out, at + 8, s.value, 8);
      put_le(out, at + 16, s.size, 8);
    }
    p.symbols_size = out.size() - p.symbols_at;
    placed.push_back(p);
  }
  const std::size_t headers = out.size();
  // These fields lie inside the 64 bytes reserved at the start: where the section headers begin,
  // the size of one, and their number, which includes the null header.
  put_le(out, 40, headers, 8);
  put_le(out, 58, 64, 2);
  put_le(out, 60, 1 + 2 * tables.size(), 2);
  out.resize(headers + 64 * (1 + 2 * tables.size()));
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // Table i takes the headers 1 + 2i for its symbols and 2 + 2i for its strings; the second
    // table thus has sections 3 and 4, and its symbol header links to 4.
    const std::size_t sym = headers + 64 * (1 + 2 * i);
    put_le(out, sym + 4, tables[i].type, 4);
    put_le(out, sym + 24, placed[i].symbols_at, 8);
    put_le(out, sym + 32, placed[i].symbols_size, 8);
    put_le(out, sym + 40, 2 + 2 * i, 4);  // its string table
    put_le(out, sym + 56, 24, 8);
    const std::size_t str = sym + 64;
    put_le(out, str + 4, 3, 4);
    put_le(out, str + 24, placed[i].strings_at, 8);
    put_le(out, str + 32, placed[i].strings_size, 8);
  }
  return out;
}

std::vector<std::string> names(const std::vector<FunctionSymbol>& symbols) {
  std::vector<std::string> out;
  for (const FunctionSymbol& s : symbols) out.push_back(s.name);
  return out;
}

// Each entry left out fails one condition only: "table" is an object, "imported" has section 0,
// and "label" has size 0.
TC(defined_functions_with_a_size_only) {
  const MemorySource file(elf_image({{symtab,
                                      {{"_Z3runv", func, 1, 0x1130, 0x2a},
                                       {"table", object, 2, 0x4000, 0x10},
                                       {"imported", func, 0, 0, 0x10},
                                       {"label", func, 1, 0x1200, 0},
                                       {"main", func, 1, 0x1160, 0x40}}}}));
  const std::vector<FunctionSymbol> found = read_elf_functions(file);
  // The number of results is settled here, before the checks below index the first two.
  casework::eq(names(found), (std::vector<std::string>{"_Z3runv", "main"}));
  casework::soft::eq(found[0].start, 0x1130u);
  casework::soft::eq(found[0].size, 0x2au);
  casework::soft::eq(found[1].start, 0x1160u);
  casework::soft::eq(found[1].size, 0x40u);
}

TC(the_full_table_before_the_dynamic_one) {
  const ElfTable full{symtab, {{"local_helper", func, 1, 0x1000, 8}}};
  const ElfTable dynamic{dynsym, {{"exported", func, 1, 0x2000, 8}}};
  // The dynamic table is placed first in the file, so a reader that took the first table it met
  // would return "exported" and fail.
  casework::soft::eq(names(read_elf_functions(MemorySource(elf_image({dynamic, full})))),
                     (std::vector<std::string>{"local_helper"}));
  // Stripped: only the dynamic table is left.
  casework::soft::eq(names(read_elf_functions(MemorySource(elf_image({dynamic})))),
                     (std::vector<std::string>{"exported"}));
  casework::soft::size_is(read_elf_functions(MemorySource(elf_image({}))), 0);
}

TC(every_truncation_gives_no_names) {
  const std::vector<std::byte> whole =
      elf_image({{symtab, {{"f", func, 1, 0x1000, 8}, {"g", func, 1, 0x1008, 8}}}});
  casework::eq(read_elf_functions(MemorySource(whole)).size(), 2u);
  // The section headers end the file, so even a cut of one byte leaves the last header incomplete.
  // That is why no cut here may give a name.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const std::vector<std::byte> cut(whole.begin(), whole.begin() + static_cast<long>(length));
    const casework::context cut_at("cut after ", length, " bytes");
    casework::soft::size_is(read_elf_functions(MemorySource(cut)), 0);
  }
}

TC(malformed_fields_give_no_names_or_skip_the_symbol) {
  const std::vector<std::byte> good = elf_image({{symtab, {{"f", func, 1, 0x1000, 8}}}});
  // The header offset is read back from the image. Section 1 is the symbol table and section 2 its
  // strings, each header taking 64 bytes.
  const std::size_t headers = static_cast<std::size_t>(load_le<std::uint64_t>(good, 40));
  const std::size_t symbols = headers + 64;
  const std::size_t strings = headers + 128;
  const std::size_t entry = static_cast<std::size_t>(load_le<std::uint64_t>(good, symbols + 24));
  // The strings are NUL, 'f', NUL, so the byte at offset 2 is the terminator of the only name;
  // replacing it leaves the name unterminated within its table.
  const std::size_t string_bytes =
      static_cast<std::size_t>(load_le<std::uint64_t>(good, strings + 24));
  // Some values sit just below 2^64 so that adding a size wraps round. Symbols at 2^64 - 2 with 24
  // bytes would seem to end at 22, well inside the file, if the bounds were checked by a plain
  // sum.
  const struct {
    const char* what;
    std::size_t at;
    std::uint64_t value;
    std::size_t width;
  } faults[] = {
      {"not ELF", 0, 0x464c457e, 4},
      {"32-bit", 4, 1, 1},
      {"big-endian", 5, 2, 1},
      {"section headers past the end", 40, ~std::uint64_t{0} - 8, 8},
      {"section header entries too small", 58, 40, 2},
      {"section count beyond the file", 60, 0xffff, 2},
      {"symbols past the end", symbols + 24, ~std::uint64_t{0} - 1, 8},
      {"symbol table larger than the file", symbols + 32, ~std::uint64_t{0}, 8},
      {"symbol entries too small", symbols + 56, 8, 8},
      {"string table index out of range", symbols + 40, 99, 4},
      {"linked section is not a string table", strings + 4, 1, 4},
      {"string table larger than the file", strings + 32, ~std::uint64_t{0} / 2, 8},
      {"name offset beyond the string table", entry, 0x7fffffff, 4},
      {"name not terminated in its table", string_bytes + 2, 'x', 1},
  };
  for (const auto& fault : faults) {
    // Starting from the good image each time keeps a single field wrong per round.
    std::vector<std::byte> bad = good;
    put_le(bad, fault.at, fault.value, fault.width);
    const casework::context broken("fault ", fault.what);
    casework::soft::size_is(read_elf_functions(MemorySource(bad)), 0);
  }
}

}  // namespace
}  // namespace elf_symbols
