// Non-blank, palette and list rules for single row fields.
#include "github_ingest/fields.hpp"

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

template <class Name>
[[nodiscard]] const std::string* find_field(const FieldMap& fields, const Name& name) {
  const auto it = fields.find(name);
  return it == fields.end() ? nullptr : &it->second;
}

template <class Name>
[[nodiscard]] std::optional<std::string> non_blank_rule(const FieldMap& fields, const Name& name) {
  const std::string* value = find_field(fields, name);
  if (value == nullptr || is_blank(*value)) return std::nullopt;
  return *value;
}

template <class Name>
[[nodiscard]] std::string purpose_color_rule(const FieldMap& fields, const Name& name) {
  const std::string* value = find_field(fields, name);
  return std::string(value == nullptr ? kDefaultPurposeColor : palette_color(*value));
}

template <class Name>
[[nodiscard]] std::vector<std::string> list_rule(const FieldMap& fields, const Name& name) {
  std::vector<std::string> items;
  const std::string* value = find_field(fields, name);
  if (value == nullptr) return items;
  // The first pass counts the items so that the list is allocated once and exactly.
  const auto for_each_item = [text = std::string_view(*value)](auto&& visit) {
    std::string_view rest = text;
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view piece = trim(rest.substr(0, comma));
      if (!piece.empty()) visit(piece);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  };
  std::size_t count = 0;
  for_each_item([&count](std::string_view) { ++count; });
  items.reserve(count);
  for_each_item([&items](std::string_view piece) { items.emplace_back(piece); });
  return items;
}

}  // namespace

std::optional<std::string> non_blank_field(const FieldMap& fields, std::string_view name) {
  return non_blank_rule(fields, name);
}

std::optional<std::string> non_blank_field(const FieldMap& fields, const FieldKey& name) {
  return non_blank_rule(fields, name);
}

std::string purpose_color_field(const FieldMap& fields, std::string_view name) {
  return purpose_color_rule(fields, name);
}

std::string purpose_color_field(const FieldMap& fields, const FieldKey& name) {
  return purpose_color_rule(fields, name);
}

std::vector<std::string> list_field(const FieldMap& fields, std::string_view name) {
  return list_rule(fields, name);
}

std::vector<std::string> list_field(const FieldMap& fields, const FieldKey& name) {
  return list_rule(fields, name);
}

std::string_view palette_color(std::string_view name) noexcept {
  for (const PaletteEntry& entry : kPalette) {
    if (entry.name == name) return entry.color;
  }
  return kDefaultPurposeColor;
}

}  // namespace service::sync::github_ingest
