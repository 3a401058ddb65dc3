// Recipient keys and the row-by-row mapping of project rows.
#include "github_ingest/mapping.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "github_ingest/fields.hpp"
#include "github_ingest/text.hpp"

namespace service::sync::github_ingest {
namespace {

// A field's slot is its place in kReadFields; kUnread stands for every name the mapping ignores.
using Slot = std::size_t;
constexpr Slot kSlotCount = kReadFields.size();
constexpr Slot kUnread = kSlotCount;

// The slot of a field the mapping reads, named by the field and found while compiling. A name
// that kReadFields lacks reads past the table's end, which is no constant: it does not compile.
struct ReadField {
  Slot slot = 0;

  // Implicit, so that a name stands where its slot is meant.
  consteval ReadField(const char* name) noexcept {  // NOLINT(google-explicit-constructor)
    while (kReadFields[slot] != name) ++slot;
  }
};

// The lookup of a name's slot at run time. A name's bucket comes from its length and its first
// and last bytes, with the smallest multiplier that gives each read name a bucket of its own,
// so one comparison with the name in its bucket settles every name. Each bucket holds a test of
// its own, which knows the length of its name, so that the comparison is a few loads, not a call.
constexpr std::size_t kBuckets = 32;

[[nodiscard]] constexpr std::size_t bucket_of(std::string_view name,
                                              std::size_t multiplier) noexcept {
  const auto byte = [](char c) noexcept {
    return static_cast<std::size_t>(static_cast<unsigned char>(c));
  };
  return (name.size() + multiplier * byte(name.front()) + byte(name.back())) % kBuckets;
}

struct BucketTable {
  std::size_t multiplier = 0;  // 0: no multiplier found
  std::array<std::uint8_t, kBuckets> slot{};
};

[[nodiscard]] consteval BucketTable make_bucket_table() noexcept {
  static_assert(kUnread <= UINT8_MAX);
  for (BucketTable table{.multiplier = 1, .slot = {}}; table.multiplier < 256; ++table.multiplier) {
    table.slot.fill(static_cast<std::uint8_t>(kUnread));
    bool distinct = true;
    for (Slot slot = 0; slot < kSlotCount && distinct; ++slot) {
      std::uint8_t& in_bucket = table.slot[bucket_of(kReadFields[slot], table.multiplier)];
      distinct = in_bucket == kUnread;
      in_bucket = static_cast<std::uint8_t>(slot);
    }
    if (distinct) return table;
  }
  return {};
}

constexpr BucketTable kBucketTable = make_bucket_table();
static_assert(kBucketTable.multiplier != 0, "no multiplier spreads the read fields: add buckets");

// The slot of `name` when that is the name in a bucket, kUnread otherwise.
using SlotTest = Slot (*)(std::string_view name) noexcept;

template <Slot kSlot>
[[nodiscard]] Slot slot_if_named(std::string_view name) noexcept {
  return name == kReadFields[kSlot] ? kSlot : kUnread;
}

[[nodiscard]] Slot unread(std::string_view /*name*/) noexcept { return kUnread; }

constexpr std::array<SlotTest, kBuckets> kBucketTests = [] {
  constexpr auto kSlotTests = []<Slot... kSlots>(std::index_sequence<kSlots...>) {
    return std::array<SlotTest, kSlotCount>{&slot_if_named<kSlots>...};
  }
  (std::make_index_sequence<kSlotCount>{});
  std::array<SlotTest, kBuckets> tests{};
  for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
    const Slot slot = kBucketTable.slot[bucket];
    tests[bucket] = slot == kUnread ? &unread : kSlotTests[slot];
  }
  return tests;
}();

// The slot of a field name, exact byte for byte; kUnread for every name the mapping ignores.
[[nodiscard]] Slot slot_of(std::string_view name) noexcept {
  if (name.empty()) return kUnread;
  return kBucketTests[bucket_of(name, kBucketTable.multiplier)](name);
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
    for (Slot slot = 0; slot < kSlotCount; ++slot) value[slot] = fields.value_of(kReadFields[slot]);
  }

  [[nodiscard]] const std::string* operator[](ReadField field) const noexcept {
    return value[field.slot];
  }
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
    if (const std::string* url = values["github_profile_url"]; url != nullptr) {
      key = key_from_profile_url(*url);
    }
    if (key.empty()) key = key_from_title(values["Title"], row.item_id, mapped.warnings);
    if (key.empty()) continue;

    Recipient& recipient = mapped.recipients.emplace_back();
    recipient.item_id = row.item_id;
    recipient.discord_username = copied(values["discord_username"]);
    recipient.discord_user_id = copied(values["discord_user_id"]);
    recipient.avatar_hash = copied(values["avatar_hash"]);
    recipient.avatar_gh_sha = copied(values["avatar_gh_sha"]);
    recipient.recipient_key = std::move(key);
    recipient.shopify_profile_url = non_blank_value(values["Shopify Profile URL"]);
    recipient.purpose = non_blank_value(values["Purpose"]);
    recipient.purpose_color = purpose_color_value(values["Purpose_color"]);
    recipient.vision_rx_od = non_blank_value(values["Vision Rx - OD"]);
    recipient.vision_rx_os = non_blank_value(values["Vision Rx - OS"]);
    recipient.product_names = list_value(values["product_names"]);
    recipient.product_shopify_urls = list_value(values["product_shopify_urls"]);
  }
  return mapped;
}

}  // namespace service::sync::github_ingest
