// Per-field rules of the row mapping: non-blank texts, the purpose colour palette, comma lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "github_ingest/records.hpp"

namespace service::sync::github_ingest {

// Colour of a purpose whose colour name is missing or not in the palette.
inline constexpr std::string_view kDefaultPurposeColor = "#ffffff";

// The field's value, copied unchanged, when the row has it and it is not blank; absent
// otherwise. The trim only decides whether the value stays: a kept value keeps its blanks.
[[nodiscard]] std::optional<std::string> non_blank_field(const FieldMap& fields,
                                                         std::string_view name);

// The palette colour of the field's value taken as it stands (no trim, no case folding);
// "#ffffff" when the row lacks the field.
[[nodiscard]] std::string purpose_color_field(const FieldMap& fields, std::string_view name);

// The field's value split at every ",", each piece trimmed, empty pieces dropped, in order;
// the empty list when the row lacks the field. Duplicates stay.
[[nodiscard]] std::vector<std::string> list_field(const FieldMap& fields, std::string_view name);

// The same rules applied to a value already looked up: null when the row lacks the field.
[[nodiscard]] std::optional<std::string> non_blank_value(const std::string* value);
[[nodiscard]] std::string purpose_color_value(const std::string* value);
[[nodiscard]] std::vector<std::string> list_value(const std::string* value);

// The hex colour text of a GitHub single-select option colour. Names match only when equal byte
// for byte: "BLUE" "#4a7cff", "GREEN" "#4caf50", "YELLOW" "#f0c030", "ORANGE" "#f0a030",
// "RED" "#e05050", "PINK" "#e060a0", "PURPLE" "#9060e0", "GRAY" "#8a92a8", anything else
// "#ffffff". The result views a constant of static storage duration.
[[nodiscard]] std::string_view palette_color(std::string_view name) noexcept;

}  // namespace service::sync::github_ingest
