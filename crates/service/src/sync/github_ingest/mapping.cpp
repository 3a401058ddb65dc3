// Recipient keys and the row-by-row mapping of project rows.
#include "github_ingest/mapping.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "github_ingest/fields.hpp"
#include "github_ingest/text.hpp"

namespace service::sync::github_ingest {
namespace {

// The fields the mapping reads, one slot each.
enum Slot : std::size_t {
  kTitle,
  kProfileUrl,
  kDiscordUsername,
  kDiscordUserId,
  kAvatarHash,
  kAvatarGhSha,
  kShopifyProfileUrl,
  kPurpose,
  kPurposeColor,
  kVisionRxOd,
  kVisionRxOs,
  kProductNames,
  kProductShopifyUrls,
  kSlotCount,
  kUnread = kSlotCount,
};

// The slot of a field name, exact byte for byte; kUnread for every name the mapping ignores.
// The length picks the one or few names it can be, so most names cost one comparison.
[[nodiscard]] Slot slot_of(std::string_view name) noexcept {
  const auto is = [name](std::string_view literal, Slot slot) noexcept {
    return name == literal ? slot : kUnread;
  };
  switch (name.size()) {
    case 5:
      return is("Title", kTitle);
    case 7:
      return is("Purpose", kPurpose);
    case 11:
      return is("avatar_hash", kAvatarHash);
    case 13:
      switch (name.front()) {
        case 'a':
          return is("avatar_gh_sha", kAvatarGhSha);
        case 'P':
          return is("Purpose_color", kPurposeColor);
        case 'p':
          return is("product_names", kProductNames);
        default:
          return kUnread;
      }
    case 14:
      return name.back() == 'D' ? is("Vision Rx - OD", kVisionRxOd)
                                : is("Vision Rx - OS", kVisionRxOs);
    case 15:
      return is("discord_user_id", kDiscordUserId);
    case 16:
      return is("discord_username", kDiscordUsername);
    case 18:
      return is("github_profile_url", kProfileUrl);
    case 19:
      return is("Shopify Profile URL", kShopifyProfileUrl);
    case 20:
      return is("product_shopify_urls", kProductShopifyUrls);
    default:
      return kUnread;
  }
}

// The values of the fields the mapping reads, null where the row lacks one. Names are unique
// within a row, so each slot is filled at most once and the order of the row's fields does not
// matter. Small rows are read in one pass over their fields; rows with many fields are read
// by looking up each name, so that a row's cost does not grow with fields the mapping ignores.
struct RowValues {
  std::array<const std::string*, kSlotCount> value{};

  explicit RowValues(const FieldMap& fields) noexcept {
    if (fields.size() <= FieldMap::kLinearLimit) {
      for (const auto& [name, text] : fields) {
        const Slot slot = slot_of(name);
        if (slot != kUnread) value[slot] = &text;
      }
      return;
    }
    static constexpr std::array<std::string_view, kSlotCount> kNames = {"Title",
                                                                        "github_profile_url",
                                                                        "discord_username",
                                                                        "discord_user_id",
                                                                        "avatar_hash",
                                                                        "avatar_gh_sha",
                                                                        "Shopify Profile URL",
                                                                        "Purpose",
                                                                        "Purpose_color",
                                                                        "Vision Rx - OD",
                                                                        "Vision Rx - OS",
                                                                        "product_names",
                                                                        "product_shopify_urls"};
    for (std::size_t slot = 0; slot < kSlotCount; ++slot)
      value[slot] = fields.value_of(kNames[slot]);
  }

  [[nodiscard]] const std::string* operator[](Slot slot) const noexcept { return value[slot]; }
};

[[nodiscard]] std::optional<std::string> copied(const std::string* value) {
  if (value == nullptr) return std::nullopt;
  return *value;
}

// The title rule on an already looked-up "Title" value.
[[nodiscard]] std::string key_from_title(const std::string* title, const std::string& item_id,
                                         std::vector<IngestWarning>& warnings) {
  if (title != nullptr) {
    const std::string_view trimmed = trim(*title);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  warnings.push_back(IngestWarning{.item_id = item_id, .message = std::string(kMissingKeyMessage)});
  return {};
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
  return key_from_title(row.fields.value_of("Title"), row.item_id, warnings);
}

MappedRows map_project_rows(const std::vector<ProjectRow>& rows) {
  MappedRows mapped;
  mapped.recipients.reserve(rows.size());
  for (const ProjectRow& row : rows) {
    const RowValues values(row.fields);
    std::string key;
    if (const std::string* url = values[kProfileUrl]; url != nullptr) {
      key = key_from_profile_url(*url);
    }
    if (key.empty()) key = key_from_title(values[kTitle], row.item_id, mapped.warnings);
    if (key.empty()) continue;

    Recipient& recipient = mapped.recipients.emplace_back();
    recipient.item_id = row.item_id;
    recipient.discord_username = copied(values[kDiscordUsername]);
    recipient.discord_user_id = copied(values[kDiscordUserId]);
    recipient.avatar_hash = copied(values[kAvatarHash]);
    recipient.avatar_gh_sha = copied(values[kAvatarGhSha]);
    recipient.recipient_key = std::move(key);
    recipient.shopify_profile_url = non_blank_value(values[kShopifyProfileUrl]);
    recipient.purpose = non_blank_value(values[kPurpose]);
    recipient.purpose_color = purpose_color_value(values[kPurposeColor]);
    recipient.vision_rx_od = non_blank_value(values[kVisionRxOd]);
    recipient.vision_rx_os = non_blank_value(values[kVisionRxOs]);
    recipient.product_names = list_value(values[kProductNames]);
    recipient.product_shopify_urls = list_value(values[kProductShopifyUrls]);
  }
  return mapped;
}

}  // namespace service::sync::github_ingest
