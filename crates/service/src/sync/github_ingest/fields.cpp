// Non-blank, palette and list rules for single row fields.
#include "github_ingest/fields.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "github_ingest/text.hpp"

namespace service::sync::github_ingest {
namespace {

struct PaletteEntry {
  std::string_view name;
  std::string_view color;
};

constexpr std::array<PaletteEntry, 8> kPalette{{
    {"BLUE", "#4a7cff"},
    {"GREEN", "#4caf50"},
    {"YELLOW", "#f0c030"},
    {"ORANGE", "#f0a030"},
    {"RED", "#e05050"},
    {"PINK", "#e060a0"},
    {"PURPLE", "#9060e0"},
    {"GRAY", "#8a92a8"},
}};

}  // namespace

std::optional<std::string> non_blank_field(const FieldMap& fields, std::string_view name) {
  // A field the row lacks arrives as null, and the value rule turns that into absence.
  return non_blank_value(fields.value_of(name));
}

std::string purpose_color_field(const FieldMap& fields, std::string_view name) {
  return purpose_color_value(fields.value_of(name));
}

std::vector<std::string> list_field(const FieldMap& fields, std::string_view name) {
  return list_value(fields.value_of(name));
}

std::optional<std::string> non_blank_value(const std::string* value) {
  // The null test must come first, as the blank test dereferences the pointer.
  if (value == nullptr || is_blank(*value)) return std::nullopt;
  return *value;
}

std::string purpose_color_value(const std::string* value) {
  // Null skips the palette lookup; either way the viewed constant is copied into a string the
  // caller owns.
  return std::string(value == nullptr ? kDefaultPurposeColor : palette_color(*value));
}

std::vector<std::string> list_value(const std::string* value) {
  std::vector<std::string> items;
  if (value == nullptr) return items;
  const std::string_view text = *value;
  // One item per piece at most: reserving that many allocates the list once.
  items.reserve(static_cast<std::size_t>(std::ranges::count(text, ',')) + 1);
  std::size_t start = 0;
  // An empty text still makes one pass, whose empty piece is dropped, so the list stays empty.
  while (true) {
    const std::size_t comma = text.find(',', start);
    // After the last comma, comma is npos and the length is far too large; substr cuts it to the
    // rest of the text.
    const std::string_view piece = trim(text.substr(start, comma - start));
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    // A trailing comma puts start at text.size(), which substr accepts: "a,,b," gives the pieces
    // "a", "", "b", "" and the list keeps "a" and "b".
    start = comma + 1;
  }
  return items;
}

std::string_view palette_color(std::string_view name) noexcept {
  for (const PaletteEntry& entry : kPalette) {
    if (entry.name == name) return entry.color;
  }
  return kDefaultPurposeColor;
}

}  // namespace service::sync::github_ingest
