// read_elf_functions(): section headers, then the symbol table and its string table.
#include "trace/symbols_elf.hpp"

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace casework::trace {
namespace {

// Walks the file from its header to the section table, from a symbol table to the string table its
// link field names, and turns the kept entries into FunctionSymbols. Tables are read whole through
// read_range() and their fields decoded at fixed byte offsets with load_le(), so the host's struct
// layout and byte order play no part. A table that lies outside the file ends that step with an
// empty result, while an unusable symbol is skipped alone. Nothing is kept between calls.
constexpr std::uint32_t kSectionSymtab = 2;
constexpr std::uint32_t kSectionStrtab = 3;
constexpr std::uint32_t kSectionDynsym = 11;
constexpr std::uint8_t kSymbolFunc = 2;
constexpr std::uint8_t kSymbolIfunc = 10;
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kSectionHeaderSize = 64;
constexpr std::size_t kSymbolSize = 24;

struct Section {
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t link = 0;
  std::uint64_t entry_size = 0;
};

Section section_at(std::span<const std::byte> table, std::uint64_t at) {
  return {load_le<std::uint32_t>(table, at + 4), load_le<std::uint64_t>(table, at + 24),
          load_le<std::uint64_t>(table, at + 32), load_le<std::uint32_t>(table, at + 40),
          load_le<std::uint64_t>(table, at + 56)};
}

std::vector<FunctionSymbol> functions_of(const ByteSource& file,
                                         const std::vector<Section>& sections,
                                         const Section& symbols) {
  // The link is checked before it indexes `sections`, and the minimum entry size also keeps the
  // loop below advancing, since a step of 0 would never end.
  if (symbols.entry_size < kSymbolSize || symbols.link >= sections.size()) return {};
  const Section& strings = sections[symbols.link];
  if (strings.type != kSectionStrtab) return {};
  const auto entries = read_range(file, symbols.offset, symbols.size);
  const auto names = read_range(file, strings.offset, strings.size);
  if (!entries || !names) return {};
  std::vector<FunctionSymbol> out;
  // `at` never passes the table's size, so the subtraction cannot wrap, and a partial last entry
  // is left out: 50 bytes in entries of 24 are read at 0 and 24, then stop with 2 left.
  for (std::uint64_t at = 0; symbols.entry_size <= entries->size() - at; at += symbols.entry_size) {
    const std::uint32_t name = load_le<std::uint32_t>(*entries, at);
    // The low four bits hold the type and the high four the binding: 0x12, a global function,
    // gives 2.
    const auto type = static_cast<std::uint8_t>(load_le<std::uint8_t>(*entries, at + 4) & 0xf);
    const std::uint16_t section = load_le<std::uint16_t>(*entries, at + 6);
    const std::uint64_t value = load_le<std::uint64_t>(*entries, at + 8);
    const std::uint64_t size = load_le<std::uint64_t>(*entries, at + 16);
    // Section 0 marks a symbol defined in another image, and a size of 0 leaves no range to hold
    // an address.
    if ((type != kSymbolFunc && type != kSymbolIfunc) || section == 0 || size == 0) continue;
    if (name >= names->size()) continue;
    const char* text = reinterpret_cast<const char*>(names->data()) + name;
    const std::size_t room = names->size() - name;
    const void* end = std::memchr(text, '\0', room);
    if (end == nullptr) continue;  // not terminated inside the table
    out.push_back({value, size, std::string(text, static_cast<const char*>(end))});
  }
  return out;
}

std::vector<FunctionSymbol> read_functions(const ByteSource& file) {
  const auto header = read_range(file, 0, kHeaderSize);
  if (!header) return {};
  const std::span<const std::byte> h = *header;
  if (load_le<std::uint32_t>(h, 0) != 0x464c457fu) return {};  // "\x7fELF"
  if (load_le<std::uint8_t>(h, 4) != 2 || load_le<std::uint8_t>(h, 5) != 1) return {};
  const std::uint64_t table_offset = load_le<std::uint64_t>(h, 40);
  const std::uint16_t entry_size = load_le<std::uint16_t>(h, 58);
  std::uint64_t count = load_le<std::uint16_t>(h, 60);
  if (table_offset == 0 || entry_size < kSectionHeaderSize) return {};
  if (count == 0) {
    // Many sections: the real count is the size field of section 0.
    const auto first = read_range(file, table_offset, kSectionHeaderSize);
    if (!first) return {};
    count = section_at(*first, 0).size;
  }
  // Dividing bounds the count before it is multiplied or reserved, as section 0 can supply any
  // 64-bit value: a 6400-byte file allows at most 100 headers of 64 bytes.
  if (count > file.size() / entry_size) return {};
  const auto table = read_range(file, table_offset, count * entry_size);
  if (!table) return {};
  std::vector<Section> sections;
  sections.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) sections.push_back(section_at(*table, i * entry_size));
  // The order matters: .dynsym is tried only when no .symtab yields a function.
  for (const std::uint32_t wanted : {kSectionSymtab, kSectionDynsym}) {
    for (const Section& s : sections) {
      if (s.type != wanted) continue;
      auto found = functions_of(file, sections, s);
      if (!found.empty()) return found;
    }
  }
  return {};
}

}  // namespace

std::vector<FunctionSymbol> read_elf_functions(const ByteSource& file) {
  return functions_or_none([&] { return read_functions(file); });
}

}  // namespace casework::trace
