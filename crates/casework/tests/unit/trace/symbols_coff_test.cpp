// read_coff_functions() over PE images laid out in memory: section-relative addresses,
// extents up to the next function, long names, and malformed or truncated images.
#include "trace/symbols_coff.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "memory_source.hpp"

namespace coff_symbols {
namespace {

using namespace casework::trace;

// COFF keeps the derived type above the low four bits of the type field, so 0x20 marks a function;
// a symbol with type 0 is data, a section or a file record.
constexpr std::uint16_t function = 0x20;
constexpr std::uint8_t external = 2;
constexpr std::uint8_t static_class = 3;
constexpr std::uint8_t file_class = 103;

// The defaults describe an external function in the first section with no auxiliary records, so
// {"main", 1, 0x10} is a complete entry. Section numbers count from 1; 0 means undefined, and
// negative ones such as the -2 of .file name no section at all, hence the signed type.
struct CoffSymbol {
  std::string name;
  std::int16_t section = 1;
  std::uint32_t value = 0;
  std::uint16_t type = function;
  std::uint8_t storage = external;
  std::uint8_t aux = 0;
};

constexpr std::size_t pe_at = 0x80;
constexpr std::size_t optional_size = 0xf0;
// The 24 bytes are the four-byte signature and the 20-byte file header, so the section headers
// start at 0x80 + 0x18 + 0xf0 = 0x188.
constexpr std::size_t sections_at = pe_at + 24 + optional_size;

// Two sections, .text at 0x1000 (0x300 bytes) and .data at 0x4000, then the
// symbol table and the string table.
std::vector<std::byte> pe_image(const std::vector<CoffSymbol>& symbols) {
  // The buffer starts zeroed, so header fields that are not written below read as 0. Each section
  // header takes 40 bytes.
  std::vector<std::byte> out(sections_at + 2 * 40);
  put_text(out, 0, "MZ");
  put_le(out, 0x3c, pe_at, 4);
  put_text(out, pe_at, std::string("PE\0\0", 4));
  put_le(out, pe_at + 6, 2, 2);
  put_le(out, pe_at + 20, optional_size, 2);
  put_text(out, sections_at, ".text");
  put_le(out, sections_at + 8, 0x300, 4);
  put_le(out, sections_at + 12, 0x1000, 4);
  put_text(out, sections_at + 40, ".data");
  put_le(out, sections_at + 48, 0x100, 4);
  put_le(out, sections_at + 52, 0x4000, 4);
  const std::size_t table = out.size();
  std::size_t records = 0;
  std::string strings;
  for (const CoffSymbol& s : symbols) {
    const std::size_t at = table + 18 * records;
    // A name of up to 8 bytes sits in the record itself, padded with zeros; one of exactly 8 has
    // no terminator, and the padding write then has width 0.
    if (s.name.size() <= 8) {
      put_text(out, at, s.name);
      put_le(out, at + s.name.size(), 0, 8 - s.name.size());
    } else {
      // Four zero bytes mark a long name. The offset after them counts from the start of the
      // string table, whose first four bytes hold its length, so the first long name is at 4 and
      // one following a 20-character name is at 4 + 21 = 25.
      put_le(out, at, 0, 4);
      put_le(out, at + 4, 4 + strings.size(), 4);
      strings += s.name + '\0';
    }
    put_le(out, at + 8, s.value, 4);
    put_le(out, at + 12, static_cast<std::uint16_t>(s.section), 2);
    put_le(out, at + 14, s.type, 2);
    put_le(out, at + 16, s.storage, 1);
    put_le(out, at + 17, s.aux, 1);
    // Auxiliary records take up 18-byte slots and count as records too: .file with one of them
    // advances the count by 2. The resize leaves their contents zero.
    records += 1u + s.aux;
    out.resize(table + 18 * records);
  }
  // The table's offset and record count go into the file header only now, because the count is not
  // known before the loop ends.
  put_le(out, pe_at + 12, table, 4);
  put_le(out, pe_at + 16, records, 4);
  const std::size_t string_table = out.size();
  // The stored length includes its own four bytes, so a table without long names has length 4.
  put_le(out, string_table, 4 + strings.size(), 4);
  put_text(out, string_table + 4, strings);
  return out;
}

struct Expected {
  std::string name;
  std::uint64_t start;
  std::uint64_t size;
};

std::vector<Expected> read(const std::vector<std::byte>& image) {
  std::vector<Expected> out;
  for (const FunctionSymbol& s : read_coff_functions(MemorySource(image))) {
    out.push_back({s.name, s.start, s.size});
  }
  return out;
}

bool operator==(const Expected& a, const Expected& b) {
  return a.name == b.name && a.start == b.start && a.size == b.size;
}

std::string hex(std::uint64_t value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  return std::string(digits, end);
}

// "main@1010+30": the name, then start and size in hexadecimal.
std::string debug_text(const Expected& e) {
  return e.name + "@" + hex(e.start) + "+" + hex(e.size);
}

// A start is the section address plus the value, and a size runs to the next function in address
// order, not in table order: main is 0x1040 - 0x1010 = 0x30 long, and last ends with .text at
// 0x1300. The entries of type 0 are no functions, "undefined" has no section, and "outside" lies
// at 0x300, one past the last byte of .text.
TC(functions_reach_to_the_next_function_or_the_section_end) {
  const std::vector<Expected> found = read(pe_image({
      {".file", -2, 0, 0, file_class, 1},
      {"_ZN8casework4exec12long_helperEv", 1, 0x40, function, static_class},
      {"main", 1, 0x10},
      {".text", 1, 0, 0, static_class, 1},
      {"counter", 2, 0x8, 0, external},
      {"last", 1, 0x200},
      {"undefined", 0, 0},
      {"outside", 1, 0x300},
  }));
  casework::soft::eq(found,
                     (std::vector<Expected>{{"main", 0x1010, 0x30},
                                            {"_ZN8casework4exec12long_helperEv", 0x1040, 0x1c0},
                                            {"last", 0x1200, 0x100}}));
}

TC(a_stripped_image_has_no_names) { casework::soft::size_is(read(pe_image({})), 0); }

TC(every_truncation_gives_no_names_or_a_prefix_of_them) {
  const std::vector<std::byte> whole =
      pe_image({{"first", 1, 0x10}, {"a_long_function_name", 1, 0x20}});
  // The uncut image has to give both names, or the empty results in the loop would prove nothing.
  casework::eq(read(whole).size(), 2u);
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const std::vector<std::byte> cut(whole.begin(), whole.begin() + static_cast<long>(length));
    const std::vector<Expected> found = read(cut);
    // Only the string table may be cut off with symbols still readable: then
    // the long name is lost and the short one stays.
    if (!found.empty()) {
      // Once the long name is lost, its symbol no longer bounds "first", which then reaches the
      // section end: 0x1300 - 0x1010 = 0x2f0.
      const casework::context cut_at("cut after ", length, " bytes");
      casework::soft::eq(found, (std::vector<Expected>{{"first", 0x1010, 0x2f0}}));
    }
  }
}

TC(malformed_fields_give_no_names_or_skip_the_symbol) {
  // With a single symbol in the image, both outcomes, a rejected file and a skipped symbol, show
  // as an empty result.
  const std::vector<std::byte> good = pe_image({{"a_long_function_name", 1, 0x20}});
  const std::size_t table = load_le<std::uint32_t>(good, pe_at + 12);
  // The lone record fills 18 bytes, so the string table begins at table + 18 and the name at table
  // + 22. Its terminator is 20 characters further on, and overwriting that byte leaves the name
  // running to the end of the table.
  const struct {
    const char* what;
    std::size_t at;
    std::uint64_t value;
    std::size_t width;
  } faults[] = {
      {"not MZ", 0, 0x5a4e, 2},
      {"PE header beyond the file", 0x3c, 0xfffffff0, 4},
      {"not PE", pe_at, 0x4551, 4},
      {"section table beyond the file", pe_at + 6, 0xffff, 2},
      {"symbol table beyond the file", pe_at + 12, 0xfffffff0, 4},
      {"more symbols than the file holds", pe_at + 16, 0x10000000, 4},
      {"section number beyond the table", table + 12, 3, 2},
      {"value beyond its section", table + 8, 0x300, 4},
      {"name offset inside the length field", table + 4, 2, 4},
      {"name offset beyond the strings", table + 4, 0x1000, 4},
      {"string table longer than the file", table + 18, 0x7fffffff, 4},
      {"name not terminated", table + 18 + 4 + 20, 'x', 1},
  };
  for (const auto& fault : faults) {
    // Each fault is applied to a fresh copy, so that one fault cannot hide behind another.
    std::vector<std::byte> bad = good;
    put_le(bad, fault.at, fault.value, fault.width);
    const casework::context broken("fault ", fault.what);
    casework::soft::size_is(read(bad), 0);
  }
}

}  // namespace
}  // namespace coff_symbols
