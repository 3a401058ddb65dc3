// Row mapping: recipient keys from profile URLs and titles, field rules, warnings and order.
#include "github_ingest/mapping.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "casework/casework.hpp"

namespace mapping {
namespace {

using namespace service::sync::github_ingest;

using namespace std::string_view_literals;

// The cases build ProjectRows, pass them to map_project_rows and compare the recipients and
// warnings that come back. A row first needs a recipient key, taken from the profile URL or else
// from the title; with neither it yields a warning in place of a recipient. The other fields are
// then copied, blank-tested, coloured or split, depending on the field. Warning texts are compared
// with this constant, spelled out apart from the module's own so that a change there is noticed.
constexpr std::string_view kWarning =
    "missing Title and github_profile_url \xE2\x80\x94 cannot derive recipient key";

// One row's two key sources and the key they should give. A source set to nullopt is left out of
// the row, which differs from one that is present but empty.
struct KeyCase {
  std::string_view name;
  std::optional<std::string> url;
  std::optional<std::string> title;
  std::string key;  // empty: the row is skipped with a warning
};

// Adds a field only when its optional holds a value, so both the absent and the empty case reach
// the mapping as such.
ProjectRow key_row(const KeyCase& c) {
  ProjectRow row{.item_id = "item-1", .fields = {}};
  if (c.url) row.fields.emplace("github_profile_url", *c.url);
  if (c.title) row.fields.emplace("Title", *c.title);
  return row;
}

// The results fix the order of steps. The URL is trimmed and must contain the host marker in any
// ASCII case; then trailing slashes go, and the last segment is lowercased. "github.com/"
// therefore passes the marker test, loses its slash and yields "github.com", which even wins over
// a title. Without that slash there is no marker and the title is used. Titles are trimmed but
// keep their capitals and slashes.
TC(map_project_rows_derives_the_recipient_key) {
  const KeyCase cases[] = {
      {"profile url", "https://github.com/octocat", std::nullopt, "octocat"},
      {"trailing slash", "https://github.com/octocat/", std::nullopt, "octocat"},
      {"several trailing slashes", "https://github.com/octocat///", std::nullopt, "octocat"},
      {"capitals in host and login", "HTTPS://GitHub.COM/OctoCat", std::nullopt, "octocat"},
      {"several segments", "https://github.com/orgs/Acme/people/octocat", std::nullopt, "octocat"},
      {"marker in another host's path", "https://example.org/github.com/Someone", std::nullopt,
       "someone"},
      {"marker without scheme", "github.com/octocat", std::nullopt, "octocat"},
      {"blanks around the url", " \nhttps://github.com/octocat ", std::nullopt, "octocat"},
      {"unicode blanks around the url", "\u00A0https://github.com/octocat\u3000\u2028",
       std::nullopt, "octocat"},
      {"query kept and lowercased", "https://github.com/octocat?tab=Repos", std::nullopt,
       "octocat?tab=repos"},
      {"fragment kept", "https://github.com/octocat#Top", std::nullopt, "octocat#top"},
      {"marker alone", "github.com/", std::nullopt, "github.com"},
      {"scheme host and slash", "https://github.com/", std::nullopt, "github.com"},
      {"host with slashes wins over title", "https://GITHUB.com//", "Some Title", "github.com"},
      {"scheme and host without slash fall back to title", "https://github.com", "Fallback Title",
       "Fallback Title"},
      {"blank after last slash stays", "https://github.com/ octocat", std::nullopt, " octocat"},
      {"only ascii capitals lowered", "https://github.com/\u00C4Bc", std::nullopt, "\u00C4bc"},
      {"url wins over title", "https://github.com/octocat", "Someone Else", "octocat"},
      {"other host falls back to trimmed title", "https://example.com/octocat", "  Mona Lisa  ",
       "Mona Lisa"},
      {"title keeps capitals, slashes and inner blanks", std::nullopt,
       "\u00A0Team/Alpha  Beta\u3000", "Team/Alpha  Beta"},
      {"empty url falls back to title", "", "T", "T"},
      {"blank url falls back to title", " \u00A0 ", "T", "T"},
      {"blank url and no title", " \t", std::nullopt, ""},
      {"no url and blank title", std::nullopt, "\u00A0 \u3000", ""},
      {"other host and no title", "https://gitlab.com/octocat", std::nullopt, ""},
      {"marker lookalike and no title", "https://github.co/octocat", std::nullopt, ""},
      {"no url and no title", std::nullopt, std::nullopt, ""},
  };
  for (const KeyCase& c : cases) {
    casework::context note(c.name);
    // One row per call means the outcome is either one recipient or one warning, never a mix from
    // several rows.
    const MappedRows mapped = map_project_rows({key_row(c)});
    if (c.key.empty()) {
      casework::soft::check(mapped.recipients.empty(), "mapped.recipients.empty()");
      // The warning carries the item id of the skipped row, which is how a reader of the report
      // finds it.
      casework::soft::eq(
          mapped.warnings,
          (std::vector<IngestWarning>{{.item_id = "item-1", .message = std::string(kWarning)}}));
    } else {
      // The size is checked before element 0 is read.
      casework::eq(mapped.recipients.size(), 1U);
      casework::soft::eq(mapped.recipients[0].recipient_key, c.key);
      casework::soft::check(mapped.warnings.empty(), "mapped.warnings.empty()");
    }
  }
}

// Names are compared without folding case or trimming. The first row has names in other capitals,
// the second has stray blanks and an empty name, and the third has no fields, so each row ends as
// a warning, in row order.
TC(map_project_rows_field_names_match_exactly) {
  const std::vector<ProjectRow> rows = {
      {.item_id = "a",
       .fields = {{"title", "lower"}, {"GitHub_Profile_URL", "https://github.com/x"}}},
      {.item_id = "b",
       .fields = {{"Title ", "spaced"}, {" github_profile_url", "github.com/y"}, {"", "T"}}},
      {.item_id = "c", .fields = {}},
  };
  const MappedRows mapped = map_project_rows(rows);
  casework::soft::check(mapped.recipients.empty(), "mapped.recipients.empty()");
  casework::eq(mapped.warnings.size(), 3U);
  casework::soft::eq(mapped.warnings[0].item_id, "a");
  casework::soft::eq(mapped.warnings[1].item_id, "b");
  casework::soft::eq(mapped.warnings[2].item_id, "c");
}

// The fields are read by name alone: their order in the row, how many other fields it has and
// names that differ from a read one in a single byte change nothing.
TC(map_project_rows_reads_fields_whatever_their_place_in_the_row) {
  // These are the fields the mapping reads, with values that can be told apart in the result. The
  // title is present but must lose to the profile URL.
  const std::vector<std::pair<std::string, std::string>> read = {
      {"github_profile_url", "https://github.com/OctoCat"},
      {"Title", "ignored title"},
      {"discord_username", "octo"},
      {"discord_user_id", "42"},
      {"avatar_hash", "h"},
      {"avatar_gh_sha", "s"},
      {"Shopify Profile URL", "https://shop.example/me"},
      {"Purpose", "reading"},
      {"Purpose_color", "PURPLE"},
      {"Vision Rx - OD", "-1.25"},
      {"Vision Rx - OS", "-1.50"},
      {"product_names", "Frame A, Frame B"},
      {"product_shopify_urls", "https://shop.example/a"}};
  // Must have as many entries as the list above, because the loop below indexes both with the same
  // number. The values are wrong on purpose: one that reaches the recipient breaks the comparison.
  const std::vector<std::pair<std::string, std::string>> lookalikes = {
      {"github_profile_urL", "https://github.com/wrong"},
      {"Titlf", "wrong"},
      {"discord_usernamE", "wrong"},
      {"discord_user_iD", "wrong"},
      {"avatar_hasH", "wrong"},
      {"avatar_gh_shA", "wrong"},
      {"Shopify Profile URl", "wrong"},
      {"Purposf", "wrong"},
      {"Purpose_coloR", "BLUE"},
      {"product_nameS", "wrong"},
      {"Vision Rx - OX", "wrong"},
      {"Vision Rx - 0S", "wrong"},
      {"product_shopify_urlS", "wrong"}};
  // The key is the lowercased last URL segment, the colour is the palette entry for "PURPLE", and
  // the product names are split at the comma. The remaining values are copied.
  const Recipient expected{
      .item_id = "i",
      .discord_username = "octo",
      .discord_user_id = "42",
      .avatar_hash = "h",
      .avatar_gh_sha = "s",
      .recipient_key = "octocat",
      .shopify_profile_url = "https://shop.example/me",
      .purpose = "reading",
      .purpose_color = "#9060e0",
      .vision_rx_od = "-1.25",
      .vision_rx_os = "-1.50",
      .product_names = {"Frame A", "Frame B"},
      .product_shopify_urls = {"https://shop.example/a"},
  };
  // Four rows are tried: with 0 or 40 unrelated fields, each in forward and reversed order. The 13
  // read names and 13 lookalikes make 26 fields, or 66 with the padding.
  for (const std::size_t padding : {std::size_t{0}, std::size_t{40}}) {
    for (const bool reversed : {false, true}) {
      casework::context note(padding, " other fields, reversed ", reversed);
      ProjectRow row{.item_id = "i", .fields = {}};
      // Half of the padding goes before the read fields and half after. With 40 that is x0 to x19
      // here and x20 to x39 below, so no name repeats and every emplace adds a field.
      for (std::size_t i = 0; i < padding / 2; ++i) row.fields.emplace("x" + std::to_string(i), "");
      for (std::size_t i = 0; i < read.size(); ++i) {
        // Reversed order counts down from the last entry: with 13 entries, i = 0 takes index 12
        // and i = 12 takes index 0.
        const std::size_t at = reversed ? read.size() - 1 - i : i;
        // The lookalike goes in ahead of the read field at the same index, so a loose match would
        // tend to meet the wrong value first.
        row.fields.emplace(lookalikes[at].first, lookalikes[at].second);
        row.fields.emplace(read[at].first, read[at].second);
      }
      for (std::size_t i = padding / 2; i < padding; ++i)
        row.fields.emplace("x" + std::to_string(i), "");
      const MappedRows mapped = map_project_rows({row});
      casework::soft::check(mapped.warnings.empty(), "mapped.warnings.empty()");
      casework::soft::eq(mapped.recipients, std::vector<Recipient>{expected});
    }
  }
}

// Separates the fields that pass through untouched from those with a blank rule. The Discord
// fields and the avatar hash keep even empty or blank text, and the shop profile URL keeps its
// outer blanks. A blank purpose or vision value becomes nullopt.
TC(map_project_rows_fills_every_recipient_field) {
  const ProjectRow row{
      .item_id = "PVTI_1",
      .fields = {{"github_profile_url", "https://github.com/OctoCat"},
                 {"Title", "ignored title"},
                 {"discord_username", ""},
                 {"discord_user_id", " 42 "},
                 {"avatar_hash", "\u00A0"},
                 {"Shopify Profile URL", " https://shop.example/me "},
                 {"Purpose", "\u3000"},
                 {"Purpose_color", "PURPLE"},
                 {"Vision Rx - OD", "-1.25"},
                 {"Vision Rx - OS", "\u00A0\u00A0"},
                 {"product_names", "Frame A, Frame B,,"},
                 {"product_shopify_urls", " https://shop.example/a b "},
                 {"Unrelated", "x"}},
  };
  // avatar_gh_sha is nullopt because the row lacks that field, whereas discord_username is an
  // empty string because the row has it empty. The two trailing commas add no product names, and
  // the product URL loses its outer blanks but keeps the inner one.
  const Recipient expected{
      .item_id = "PVTI_1",
      .discord_username = "",
      .discord_user_id = " 42 ",
      .avatar_hash = "\u00A0",
      .avatar_gh_sha = std::nullopt,
      .recipient_key = "octocat",
      .shopify_profile_url = " https://shop.example/me ",
      .purpose = std::nullopt,
      .purpose_color = "#9060e0",
      .vision_rx_od = "-1.25",
      .vision_rx_os = std::nullopt,
      .product_names = {"Frame A", "Frame B"},
      .product_shopify_urls = {"https://shop.example/a b"},
  };
  const MappedRows mapped = map_project_rows({row});
  casework::soft::check(mapped.warnings.empty(), "mapped.warnings.empty()");
  casework::soft::eq(mapped.recipients, std::vector<Recipient>{expected});
}

// A title alone is enough for a recipient. Missing optional fields become nullopt, but the colour
// falls back to "#ffffff" and the product lists are empty, not absent.
TC(map_project_rows_minimal_row_gets_default_colour_and_empty_lists) {
  const MappedRows mapped = map_project_rows({{.item_id = "i", .fields = {{"Title", "T"}}}});
  const Recipient expected{.item_id = "i",
                           .discord_username = std::nullopt,
                           .discord_user_id = std::nullopt,
                           .avatar_hash = std::nullopt,
                           .avatar_gh_sha = std::nullopt,
                           .recipient_key = "T",
                           .shopify_profile_url = std::nullopt,
                           .purpose = std::nullopt,
                           .purpose_color = "#ffffff",
                           .vision_rx_od = std::nullopt,
                           .vision_rx_os = std::nullopt,
                           .product_names = {},
                           .product_shopify_urls = {}};
  casework::soft::eq(mapped.recipients, std::vector<Recipient>{expected});
}

// Rows 1, 3 and 5 give recipients and rows 2 and 4 give warnings, each list in row order. Rows 1
// and 5 both give "octocat", since case and the trailing slash do not count, and both stay: the
// mapping does not merge equal keys.
TC(map_project_rows_keeps_row_order_in_both_lists_and_duplicate_keys) {
  const std::vector<ProjectRow> rows = {
      {.item_id = "1", .fields = {{"github_profile_url", "https://github.com/octocat"}}},
      {.item_id = "2", .fields = {}},
      {.item_id = "3", .fields = {{"Title", "Zed"}}},
      {.item_id = "4", .fields = {{"Title", " "}}},
      {.item_id = "5", .fields = {{"github_profile_url", "https://github.com/OCTOCAT/"}}},
  };
  // Kept so that the last check can show that mapping leaves its input as it was.
  const std::vector<ProjectRow> before = rows;
  const MappedRows mapped = map_project_rows(rows);

  casework::eq(mapped.recipients.size(), 3U);
  casework::soft::eq(mapped.recipients[0].item_id, "1");
  casework::soft::eq(mapped.recipients[0].recipient_key, "octocat");
  casework::soft::eq(mapped.recipients[1].item_id, "3");
  casework::soft::eq(mapped.recipients[1].recipient_key, "Zed");
  casework::soft::eq(mapped.recipients[2].item_id, "5");
  casework::soft::eq(mapped.recipients[2].recipient_key, "octocat");
  casework::eq(mapped.warnings.size(), 2U);
  casework::soft::eq(mapped.warnings[0].item_id, "2");
  casework::soft::eq(mapped.warnings[1].item_id, "4");
  casework::soft::eq(rows, before);
}

TC(map_project_rows_no_rows_give_empty_lists) {
  casework::soft::eq(map_project_rows({}), MappedRows{});
}

// On a blank title the function returns an empty string and appends one warning to the caller's
// list. Callers can take the empty string as "no key", because a successful result is trimmed and
// non-blank.
TC(recipient_key_from_title_returns_trimmed_title_or_warns) {
  std::vector<IngestWarning> warnings;
  casework::soft::eq(
      recipient_key_from_title({.item_id = "a", .fields = {{"Title", " A b "}}}, warnings), "A b");
  casework::soft::check(warnings.empty(), "warnings.empty()");

  // An entry from before the call must survive, which shows that the list is appended to and not
  // replaced.
  warnings.push_back({.item_id = "earlier", .message = "kept"});
  casework::soft::eq(
      recipient_key_from_title({.item_id = "b", .fields = {{"Title", "\u2028"}}}, warnings), "");
  casework::soft::eq(
      warnings, (std::vector<IngestWarning>{{.item_id = "earlier", .message = "kept"},
                                            {.item_id = "b", .message = std::string(kWarning)}}));
}

// The size counts bytes. The text has 66 characters, but the dash takes three bytes in UTF-8,
// which makes 68.
TC(missing_key_message_is_the_exact_text) {
  casework::soft::eq(kMissingKeyMessage, kWarning);
  casework::soft::eq(kMissingKeyMessage.size(), 68U);
}

}  // namespace
}  // namespace mapping
