// Non-blank, palette and list rules over single fields of a row.
#include "github_ingest/fields.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "casework/casework.hpp"

namespace fields {
namespace {

using namespace service::sync::github_ingest;

using namespace std::string_view_literals;

// The cases feed single values and small FieldMaps to the field helpers and compare the results
// with tables. Colour names are matched byte for byte, so a changed case, an added blank, a
// trailing NUL or a mere prefix gives "#ffffff", as do unlisted names such as "GREY". The later
// cases build on this: a field is looked up by its exact name, then its value goes through the
// palette, the blank test or the comma split.
TC(palette_color_matches_colour_names_exactly) {
  const struct {
    std::string_view name;
    std::string_view color;
  } cases[] = {
      {"BLUE", "#4a7cff"},     {"GREEN", "#4caf50"}, {"YELLOW", "#f0c030"}, {"ORANGE", "#f0a030"},
      {"RED", "#e05050"},      {"PINK", "#e060a0"},  {"PURPLE", "#9060e0"}, {"GRAY", "#8a92a8"},
      {"GREY", "#ffffff"},     {"RED ", "#ffffff"},  {" RED", "#ffffff"},   {"blue", "#ffffff"},
      {"Blue", "#ffffff"},     {"", "#ffffff"},      {"REDX", "#ffffff"},   {"RE", "#ffffff"},
      {"BLUE\0"sv, "#ffffff"}, {"WHITE", "#ffffff"},
  };
  for (const auto& c : cases) {
    casework::context note(c.name);
    casework::soft::eq(palette_color(c.name), c.color);
  }
}

// The value is not trimmed before the palette sees it, so "RED " ends as "#ffffff" although "RED"
// has a colour. Absent and empty fields end there too.
TC(purpose_color_field_uses_the_palette_on_the_unchanged_value) {
  const struct {
    std::string_view name;
    FieldMap fields;
    std::string color;
  } cases[] = {
      {"absent", {}, "#ffffff"},
      {"gray", {{"Purpose_color", "GRAY"}}, "#8a92a8"},
      {"green", {{"Purpose_color", "GREEN"}}, "#4caf50"},
      {"present but empty", {{"Purpose_color", ""}}, "#ffffff"},
      {"trailing blank", {{"Purpose_color", "RED "}}, "#ffffff"},
      {"field name in lower case", {{"purpose_color", "RED"}}, "#ffffff"},
      {"colour of the purpose field is not read", {{"Purpose", "PINK"}}, "#ffffff"},
  };
  for (const auto& c : cases) {
    casework::context note(c.name);
    casework::soft::eq(purpose_color_field(c.fields, "Purpose_color"), c.color);
  }
}

// Trimming decides only whether a value counts as blank; the stored text comes back whole, so "
// word " keeps both blanks. Absent and blank fields both give nullopt, so a caller cannot tell
// them apart.
TC(non_blank_field_keeps_the_untrimmed_value_unless_blank) {
  const struct {
    std::string_view name;
    FieldMap fields;
    std::optional<std::string> value;
  } cases[] = {
      {"absent", {}, std::nullopt},
      {"empty", {{"Purpose", ""}}, std::nullopt},
      {"blanks only", {{"Purpose", "  \t "}}, std::nullopt},
      {"no-break spaces only", {{"Purpose", "\u00A0\u00A0"}}, std::nullopt},
      {"ideographic space only", {{"Purpose", "\u3000"}}, std::nullopt},
      {"line separator and next line", {{"Purpose", "\u2028\u0085"}}, std::nullopt},
      {"blanks around a word stay", {{"Purpose", " word "}}, " word "},
      {"unicode blanks around a word stay", {{"Purpose", "\u00A0w\u3000"}}, "\u00A0w\u3000"},
      {"other field names do not count", {{"purpose", "x"}, {"Purpose ", "y"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    casework::context note(c.name);
    casework::soft::eq(non_blank_field(c.fields, "Purpose"), c.value);
  }
}

// The value is cut at each ASCII comma, then the pieces are trimmed and empty ones dropped. "a,
// b,, c," gives the five pieces "a", " b", "", " c" and "", of which "a", "b" and "c" remain, in
// order. Other separators, even the full-width comma, stay inside a piece.
TC(list_field_splits_at_commas_trims_and_drops_empty_pieces) {
  using List = std::vector<std::string>;
  const struct {
    std::string_view name;
    std::optional<std::string> value;
    List items;
  } cases[] = {
      {"absent", std::nullopt, {}},
      {"empty", "", {}},
      {"blank", "  \u00A0 ", {}},
      {"comma alone", ",", {}},
      {"commas and blanks", " , ,\u3000, ", {}},
      {"two names", "Frame A, Frame B", {"Frame A", "Frame B"}},
      {"three with empty piece and trailing comma", "a, b,, c,", {"a", "b", "c"}},
      {"duplicates stay", "a,a", {"a", "a"}},
      {"single value trimmed", "  solo  ", {"solo"}},
      {"unicode blanks trimmed", "\u00A0a\u00A0,\u3000b\u2028", {"a", "b"}},
      {"inner blanks stay",
       " https://shop.example/a b , https://shop.example/c ",
       {"https://shop.example/a b", "https://shop.example/c"}},
      {"only the comma separates", "a;b|c\u3001d\uFF0Ce", {"a;b|c\u3001d\uFF0Ce"}},
      {"leading comma", ",x", {"x"}},
  };
  for (const auto& c : cases) {
    casework::context note(c.name);
    FieldMap fields;
    // A nullopt value leaves the field out of the map, while "" stores an empty one; both must
    // give an empty list.
    if (c.value) fields.emplace("product_names", *c.value);
    casework::soft::eq(list_field(fields, "product_names"), c.items);
  }
}

}  // namespace
}  // namespace fields
