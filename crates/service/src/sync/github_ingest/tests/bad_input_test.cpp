// Rows of arbitrary bytes, NULs, very long values and very many fields map cleanly.
#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "casework/casework.hpp"
#include "github_ingest/fields.hpp"
#include "github_ingest/mapping.hpp"
#include "github_ingest/source.hpp"
#include "github_ingest/text.hpp"

namespace bad_input {
namespace {

using namespace service::sync::github_ingest;

using namespace std::string_literals;
using namespace std::string_view_literals;

// Puts the row mapping and the error rendering under input far from ordinary project data. Random
// texts feed two tests, which check properties that must hold for whatever map_project_rows and
// debug_text return. The three tests between them build rows by hand and compare exact results for
// broken UTF-8, megabyte values and a row of 100000 fields. Each test makes its own rows or seeds
// its own generator, so they can run in any order. The palette below is the full set of values
// accepted as a mapped purpose_color.
constexpr std::array<std::string_view, 9> kColors = {"#4a7cff", "#4caf50", "#f0c030",
                                                     "#f0a030", "#e05050", "#e060a0",
                                                     "#9060e0", "#8a92a8", "#ffffff"};

// Bytes drawn mostly from the troublesome ones: partial and whole white space encodings,
// stray continuation and lead bytes, NUL, commas, slashes and the host marker.
std::string random_text(std::mt19937& rng) {
  // Neighbouring pieces can join into something new: "\xC2" followed by "\xA0" is a no-break
  // space, while either one alone is malformed. The NUL needs the sv suffix, since a view built
  // from a plain literal would end before it and be empty.
  static constexpr std::array<std::string_view, 16> kPieces = {
      "\xC2",     "\xA0",    "\x85", "\xE2\x80", "\xE3\x80\x80", "\xE2\x80\xA8", "\xFF",
      "\0"sv,     ",",       "/",    " ",        "github.com/",  "GitHub.COM/",  "A",
      "\xF0\x9F", "\xC2\xA0"};
  std::uniform_int_distribution<std::size_t> length(0, 24);
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string text;
  // Counting down, every n divisible by 3 adds a raw byte and the others add a piece, so a length
  // of 24 gives 8 bytes and 16 pieces. A length of 0 gives an empty text.
  for (std::size_t n = length(rng); n > 0; --n) {
    if (n % 3 == 0) {
      text.push_back(static_cast<char>(byte(rng)));
    } else {
      text.append(kPieces[piece(rng)]);
    }
  }
  return text;
}

TC(random_bytes_keep_the_mapping_invariants) {
  // The fixed seed makes a failing row reproducible with the same standard library.
  std::mt19937 rng(20240611);
  std::bernoulli_distribution present(0.7);
  std::vector<ProjectRow> rows;
  for (int i = 0; i < 3000; ++i) {
    ProjectRow row{.item_id = random_text(rng), .fields = {}};
    for (std::string_view name : kReadFields) {
      // A field is left out with probability 0.3, so title and URL are both absent in about 0.09
      // of the rows, some 270 of 3000. That keeps the check for a non-empty warning list from
      // depending on luck.
      if (present(rng)) row.fields.emplace(std::string(name), random_text(rng));
    }
    rows.push_back(std::move(row));
  }
  const std::vector<ProjectRow> before = rows;
  const MappedRows mapped = map_project_rows(rows);

  casework::soft::eq(rows, before);
  // No row may vanish or be counted twice, whatever bytes it holds.
  casework::soft::eq(mapped.recipients.size() + mapped.warnings.size(), rows.size());
  casework::soft::check(!(mapped.recipients.empty()), "!(mapped.recipients.empty())");
  casework::soft::check(!(mapped.warnings.empty()), "!(mapped.warnings.empty())");
  for (const Recipient& r : mapped.recipients) {
    casework::check(!(r.recipient_key.empty()), "!(r.recipient_key.empty())");
    casework::check(r.purpose_color.has_value(), "r.purpose_color.has_value()");
    casework::soft::ne(std::ranges::find(kColors, *r.purpose_color), kColors.end());
    // A blank value has to map to absent, so a text that is present must contain something other
    // than white space.
    for (const auto* text :
         {&r.shopify_profile_url, &r.purpose, &r.vision_rx_od, &r.vision_rx_os}) {
      if (*text) {
        casework::soft::check(!(is_blank(**text)), "!(is_blank(**text))");
      }
    }
    // List items come from splitting at commas, trimming and dropping empties, so none may keep a
    // comma or outer white space.
    for (const auto* list : {&r.product_names, &r.product_shopify_urls}) {
      for (const std::string& item : *list) {
        casework::soft::check(!(item.empty()), "!(item.empty())");
        casework::soft::eq(trim(item), item);
        casework::soft::eq(item.find(','), std::string::npos);
      }
    }
    if (r.recipient_key.find('/') != std::string::npos) {
      // Only a title can give a key with "/"; such a key is a trimmed text.
      casework::soft::eq(trim(r.recipient_key), r.recipient_key);
    }
  }
  for (const IngestWarning& w : mapped.warnings) {
    casework::soft::eq(w.message, kMissingKeyMessage);
  }
}

TC(invalid_utf8_and_nul_bytes_stay_as_they_are) {
  // Trimming removes whole white space characters, not their fragments: " \xC2 " loses only its
  // spaces, and a lone "\xA0" or a cut-off "\xE3\x80" stays as a key. The last row's "\xC2\xA0" is
  // a complete no-break space, hence blank. "Title" with a trailing NUL is a different field name,
  // so that row has no title.
  const std::vector<ProjectRow> rows = {
      {.item_id = "url", .fields = {{"github_profile_url", "https://github.com/\xFF\xFEO\0K"s}}},
      {.item_id = "lone-lead", .fields = {{"Title", " \xC2 "}}},
      {.item_id = "lone-continuation", .fields = {{"Title", "\xA0"}}},
      {.item_id = "truncated", .fields = {{"Title", "\xE3\x80"}}},
      {.item_id = "nul", .fields = {{"Title", "\0a\0"s}}},
      {.item_id = "nul-in-name", .fields = {{"Title\0"s, "x"}}},
      {.item_id = "\xFF\0"s, .fields = {{"Title", "\xC2\xA0"}}},
  };
  const MappedRows mapped = map_project_rows(rows);
  std::vector<std::string> keys;
  for (const Recipient& r : mapped.recipients) keys.push_back(r.recipient_key);
  // Lowercasing changes O and K but leaves the invalid bytes alone, and the NUL between them does
  // not end the key.
  casework::soft::eq(
      keys, (std::vector<std::string>{"\xFF\xFEo\0k"s, "\xC2", "\xA0", "\xE3\x80", "\0a\0"s}));
  casework::eq(mapped.warnings.size(), 2U);
  casework::soft::eq(mapped.warnings[0].item_id, "nul-in-name");
  casework::soft::eq(mapped.warnings[1].item_id, "\xFF\0"s);
}

TC(very_long_values) {
  constexpr std::size_t kLong = std::size_t{1} << 20;
  std::string login(kLong, 'A');
  // The key must survive an ideographic space in front and a million slashes plus a space behind,
  // none of which may count as the last path segment.
  std::string url = "\u3000https://github.com/" + login + std::string(kLong, '/') + " ";
  std::string blank;
  // Each no-break space takes two bytes, so half of kLong repetitions fill kLong bytes.
  for (std::size_t i = 0; i < kLong / 2; ++i) blank.append("\u00A0");
  std::string names;
  // Even steps add " n ," and odd steps a bare comma, so 100000 steps leave 50000 items "n" once
  // the empty ones are dropped.
  for (std::size_t i = 0; i < 100000; ++i) names.append(i % 2 == 0 ? " n ," : ",");
  const ProjectRow row{.item_id = std::string(kLong, 'i'),
                       .fields = {{"github_profile_url", url},
                                  {"Purpose", blank},
                                  {"Vision Rx - OD", blank + "x" + blank},
                                  {"product_names", names},
                                  {"Purpose_color", std::string(kLong, 'R')}}};
  const MappedRows mapped = map_project_rows({row});
  casework::eq(mapped.recipients.size(), 1U);
  const Recipient& r = mapped.recipients[0];
  casework::soft::eq(r.recipient_key, std::string(kLong, 'a'));
  casework::soft::eq(r.item_id.size(), kLong);
  casework::soft::check(!(r.purpose.has_value()), "!(r.purpose.has_value())");
  // A text field is only tested for blankness, not trimmed, so the single "x" keeps all the white
  // space around it.
  casework::soft::eq(r.vision_rx_od, blank + "x" + blank);
  casework::soft::eq(r.product_names, std::vector<std::string>(50000, "n"));
  casework::soft::eq(r.purpose_color, "#ffffff");
}

TC(hundred_thousand_fields) {
  ProjectRow row{.item_id = "wide", .fields = {}};
  row.fields.reserve(100000);
  // The three named fields added below bring the total to exactly 100000.
  for (int i = 0; i < 100000 - 3; ++i) {
    row.fields.emplace("field " + std::to_string(i),
                       std::string(static_cast<std::size_t>(i % 64), 'v'));
  }
  row.fields.emplace("Title", "Wide Row");
  row.fields.emplace("Purpose_color", "BLUE");
  row.fields.emplace("discord_user_id", "7");
  casework::eq(row.fields.size(), 100000U);
  // Passing the row twice shows that the mapping keeps both recipients although they share a key.
  const MappedRows mapped = map_project_rows({row, row});
  casework::eq(mapped.recipients.size(), 2U);
  casework::soft::eq(mapped.recipients[1].recipient_key, "Wide Row");
  casework::soft::eq(mapped.recipients[1].purpose_color, "#4a7cff");
  casework::soft::eq(mapped.recipients[1].discord_user_id, "7");
  casework::soft::check(!(mapped.recipients[1].purpose.has_value()),
                        "!(mapped.recipients[1].purpose.has_value())");
}

// Decodes `text` as UTF-8; false on the first malformed sequence.
[[nodiscard]] bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte fixes the sequence length. Zero marks a byte that cannot start one: a
    // continuation byte, 0xC0, 0xC1 or anything above 0xF4.
    std::size_t length = b < 0x80                 ? 1
                         : b >= 0xC2 && b <= 0xDF ? 2
                         : b >= 0xE0 && b <= 0xEF ? 3
                         : b >= 0xF0 && b <= 0xF4 ? 4
                                                  : 0;
    // Rejecting a cut-off sequence here keeps the loop below inside the text: "\xE3\x80" needs 3
    // bytes but has 2.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TC(rendered_transport_messages_are_valid_utf8_without_controls) {
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const std::string text = debug_text(transport(random_text(rng)));
    casework::context note(text);
    casework::check(is_valid_utf8(text), "is_valid_utf8(text)");
    for (const char c : text) {
      // Where char is signed, bytes from 0x80 up would be negative and fail the comparison with
      // 0x20.
      const auto b = static_cast<unsigned char>(c);
      casework::check(b >= 0x20 && b != 0x7F, "b >= 0x20 && b != 0x7F");
    }
    // U+0080 is encoded as C2 80, and both bytes pass the loop above, so it needs a search of its
    // own.
    casework::eq(text.find("\xC2\x80"), std::string::npos);
  }
}

}  // namespace
}  // namespace bad_input
