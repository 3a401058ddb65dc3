// Recipient keys and the row-by-row mapping of project rows.
#include "github_ingest/mapping.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "github_ingest/fields.hpp"
#include "github_ingest/text.hpp"

namespace service::sync::github_ingest {
namespace {

// The names the mapping reads, hashed once.
struct RowFieldKeys {
  FieldKey title{"Title"};
  FieldKey github_profile_url{"github_profile_url"};
  FieldKey discord_username{"discord_username"};
  FieldKey discord_user_id{"discord_user_id"};
  FieldKey avatar_hash{"avatar_hash"};
  FieldKey avatar_gh_sha{"avatar_gh_sha"};
  FieldKey shopify_profile_url{"Shopify Profile URL"};
  FieldKey purpose{"Purpose"};
  FieldKey purpose_color{"Purpose_color"};
  FieldKey vision_rx_od{"Vision Rx - OD"};
  FieldKey vision_rx_os{"Vision Rx - OS"};
  FieldKey product_names{"product_names"};
  FieldKey product_shopify_urls{"product_shopify_urls"};
};

[[nodiscard]] const RowFieldKeys& keys() {
  static const RowFieldKeys row_field_keys;
  return row_field_keys;
}

[[nodiscard]] const std::string* find_field(const FieldMap& fields, const FieldKey& name) {
  const auto it = fields.find(name);
  return it == fields.end() ? nullptr : &it->second;
}

[[nodiscard]] std::optional<std::string> copy_field(const FieldMap& fields, const FieldKey& name) {
  const std::string* value = find_field(fields, name);
  if (value == nullptr) return std::nullopt;
  return *value;
}

[[nodiscard]] constexpr char lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the ASCII lowercase of `text` contains the host marker. The marker is lower case, so
// comparing each lowered byte of the text with it gives the same answer as searching the
// lowercased copy, without building that copy.
[[nodiscard]] bool contains_host_marker(std::string_view text) noexcept {
  const auto found = std::ranges::search(text, kGithubHostMarker,
                                         [](char t, char m) noexcept { return lower(t) == m; });
  return !found.empty();
}

// The key named by a profile URL: the ASCII lowercase of the last path segment of the trimmed
// URL once trailing "/" are removed. Empty when the URL does not contain the host marker.
// Trimming and lowercasing commute (White_Space holds no capital), and the lowercased segment
// equals the segment of the lowercased URL, so only the segment itself is copied.
[[nodiscard]] std::string key_from_profile_url(std::string_view url) {
  const std::string_view trimmed = trim(url);
  if (!contains_host_marker(trimmed)) return {};
  // The marker holds characters other than "/", so one of them remains.
  const std::string_view stripped = trimmed.substr(0, trimmed.find_last_not_of('/') + 1);
  const std::size_t slash = stripped.rfind('/');
  return ascii_lowercase(slash == std::string_view::npos ? stripped : stripped.substr(slash + 1));
}

}  // namespace

std::string recipient_key_from_title(const ProjectRow& row, std::vector<IngestWarning>& warnings) {
  if (const std::string* title = find_field(row.fields, keys().title); title != nullptr) {
    const std::string_view trimmed = trim(*title);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  warnings.push_back(
      IngestWarning{.item_id = row.item_id, .message = std::string(kMissingKeyMessage)});
  return {};
}

MappedRows map_project_rows(const std::vector<ProjectRow>& rows) {
  const RowFieldKeys& k = keys();
  MappedRows mapped;
  mapped.recipients.reserve(rows.size());
  for (const ProjectRow& row : rows) {
    const FieldMap& fields = row.fields;
    std::string key;
    if (const std::string* url = find_field(fields, k.github_profile_url); url != nullptr) {
      key = key_from_profile_url(*url);
    }
    if (key.empty()) key = recipient_key_from_title(row, mapped.warnings);
    if (key.empty()) continue;

    Recipient& recipient = mapped.recipients.emplace_back();
    recipient.item_id = row.item_id;
    recipient.discord_username = copy_field(fields, k.discord_username);
    recipient.discord_user_id = copy_field(fields, k.discord_user_id);
    recipient.avatar_hash = copy_field(fields, k.avatar_hash);
    recipient.avatar_gh_sha = copy_field(fields, k.avatar_gh_sha);
    recipient.recipient_key = std::move(key);
    recipient.shopify_profile_url = non_blank_field(fields, k.shopify_profile_url);
    recipient.purpose = non_blank_field(fields, k.purpose);
    recipient.purpose_color = purpose_color_field(fields, k.purpose_color);
    recipient.vision_rx_od = non_blank_field(fields, k.vision_rx_od);
    recipient.vision_rx_os = non_blank_field(fields, k.vision_rx_os);
    recipient.product_names = list_field(fields, k.product_names);
    recipient.product_shopify_urls = list_field(fields, k.product_shopify_urls);
  }
  return mapped;
}

}  // namespace service::sync::github_ingest
