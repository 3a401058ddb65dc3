// read_coff_functions(): the PE headers, the section table, the symbol and string tables.
#include "trace/symbols_coff.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace casework::trace {
namespace {

constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kFileHeaderSize = 24;  // "PE\0\0" and the COFF file header
constexpr std::size_t kSectionSize = 40;
constexpr std::size_t kRecordSize = 18;
constexpr std::uint8_t kClassExternal = 2;
constexpr std::uint8_t kClassStatic = 3;

struct Section {
  std::uint64_t address = 0;  // relative to the image base
  std::uint64_t size = 0;
};

// COFF function symbols are sorted across sections later, so each keeps the end of its own section
// as the limit for its size.
struct Placed {
  FunctionSymbol symbol;
  std::uint64_t section_end = 0;
};

// A symbol's name: up to 8 bytes in the record, or an offset into the string table.
std::optional<std::string> name_of(std::span<const std::byte> record,
                                   std::span<const std::byte> strings) {
  const char* inline_name = reinterpret_cast<const char*>(record.data());
  // Four zero bytes at the start mark a long name, whose string table offset is in the next four
  // bytes.
  if (load_le<std::uint32_t>(record, 0) != 0) {
    // A name of exactly 8 bytes fills the field and has no terminator.
    const void* end = std::memchr(inline_name, '\0', 8);
    return std::string(inline_name,
                       end != nullptr ? static_cast<const char*>(end) : inline_name + 8);
  }
  const std::uint32_t offset = load_le<std::uint32_t>(record, 4);
  // Offsets count from the table's own 4-byte length field, so no name can start below 4.
  if (offset < 4 || offset >= strings.size()) return std::nullopt;
  const char* text = reinterpret_cast<const char*>(strings.data()) + offset;
  const void* end = std::memchr(text, '\0', strings.size() - offset);
  if (end == nullptr) return std::nullopt;
  return std::string(text, static_cast<const char*>(end));
}

// Walks from the DOS header to the PE header, the sections and the symbol records, then derives
// the sizes in a second pass. Starts are relative to the image base. A header or table that can't
// be read gives an empty result, while a single unusable symbol is just left out.
std::vector<FunctionSymbol> read_functions(const ByteSource& file) {
  const auto dos = read_range(file, 0, kDosHeaderSize);
  if (!dos || load_le<std::uint16_t>(*dos, 0) != 0x5a4du) return {};  // "MZ"
  const std::uint64_t pe = load_le<std::uint32_t>(*dos, 0x3c);
  const auto header = read_range(file, pe, kFileHeaderSize);
  if (!header || load_le<std::uint32_t>(*header, 0) != 0x4550u) return {};  // "PE\0\0"
  // Offsets into this header include the 4-byte signature.
  const std::uint16_t section_count = load_le<std::uint16_t>(*header, 6);
  const std::uint64_t symbols_at = load_le<std::uint32_t>(*header, 12);
  const std::uint64_t symbol_count = load_le<std::uint32_t>(*header, 16);
  const std::uint16_t optional_size = load_le<std::uint16_t>(*header, 20);
  if (symbols_at == 0 || symbol_count == 0) return {};

  // The section table follows the optional header, whose length varies and is therefore taken from
  // the file header.
  const auto table = read_range(file, pe + kFileHeaderSize + optional_size,
                                std::uint64_t{section_count} * kSectionSize);
  if (!table) return {};
  std::vector<Section> sections;
  for (std::uint64_t i = 0; i < section_count; ++i) {
    const std::uint64_t at = i * kSectionSize;
    sections.push_back(
        {load_le<std::uint32_t>(*table, at + 12), load_le<std::uint32_t>(*table, at + 8)});
  }

  const auto records = read_range(file, symbols_at, symbol_count * kRecordSize);
  if (!records) return {};
  // The string table has no pointer of its own; it starts right after the last symbol record.
  const std::uint64_t strings_at = symbols_at + symbol_count * kRecordSize;
  std::vector<std::byte> strings;
  if (const auto length = read_range(file, strings_at, 4)) {
    const std::uint32_t size = load_le<std::uint32_t>(*length, 0);
    // The length counts its own four bytes, so 4 means no strings. Without a string table, symbols
    // with short names are still found.
    if (size > 4) {
      if (auto all = read_range(file, strings_at, size)) strings = std::move(*all);
    }
  }

  std::vector<Placed> placed;
  for (std::uint64_t i = 0; i < symbol_count; ++i) {
    const std::span<const std::byte> record = std::span<const std::byte>(*records).subspan(
        static_cast<std::size_t>(i * kRecordSize), kRecordSize);
    const std::uint32_t value = load_le<std::uint32_t>(record, 8);
    // Read as signed because zero and negative section numbers mark symbols that belong to no
    // section, such as undefined or absolute ones.
    const auto section = static_cast<std::int16_t>(load_le<std::uint16_t>(record, 12));
    const std::uint16_t type = load_le<std::uint16_t>(record, 14);
    const std::uint8_t storage = load_le<std::uint8_t>(record, 16);
    // Must come before the checks that skip a symbol, or its auxiliary records would be read as
    // symbols. With i = 5 and two of them, i becomes 7 and the loop goes on at 8.
    i += load_le<std::uint8_t>(record, 17);  // auxiliary records follow
    const bool function = (type & 0x30u) == 0x20u;
    if (!function || (storage != kClassExternal && storage != kClassStatic)) continue;
    if (section <= 0 || static_cast<std::size_t>(section) > sections.size()) continue;
    // Section numbers start at 1.
    const Section& s = sections[static_cast<std::size_t>(section) - 1];
    if (value >= s.size) continue;
    auto name = name_of(record, strings);
    if (!name || name->empty()) continue;
    // The size stays 0 until the pass below. With a section at 0x1000 of size 0x500, value 0x40
    // gives start 0x1040 and section end 0x1500.
    placed.push_back({{s.address + value, 0, std::move(*name)}, s.address + s.size});
  }

  // No sizes in COFF: a function reaches to the next one, or to its section's end.
  std::ranges::sort(placed, {}, [](const Placed& p) { return p.symbol.start; });
  std::vector<FunctionSymbol> out;
  out.reserve(placed.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    std::uint64_t end = placed[i].section_end;
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      // Symbols sharing a start are passed over, so aliases get the same size instead of 0: starts
      // 0x1000, 0x1000 and 0x1040 give the first two 0x40 each.
      if (placed[j].symbol.start > placed[i].symbol.start) {
        // The minimum keeps a section's last function from reaching into the gap before the next
        // section.
        end = std::min(end, placed[j].symbol.start);
        break;
      }
    }
    placed[i].symbol.size = end - placed[i].symbol.start;
    out.push_back(std::move(placed[i].symbol));
  }
  return out;
}

}  // namespace

std::vector<FunctionSymbol> read_coff_functions(const ByteSource& file) {
  return functions_or_none([&] { return read_functions(file); });
}

}  // namespace casework::trace
