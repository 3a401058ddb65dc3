// Plain value records of the recipient ingest: project rows, recipients, warnings, mapped rows.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace service::sync::github_ingest {

// A field name with its hash computed once, for looking up the same name in many rows.
struct FieldKey {
  explicit FieldKey(std::string_view text) noexcept
      : name(text), hash(std::hash<std::string_view>{}(text)) {}

  std::string_view name;
  std::size_t hash;
};

// Hash for field names that accepts std::string, std::string_view and FieldKey, so a row's
// fields can be looked up without building a std::string first.
struct FieldNameHash {
  using is_transparent = void;
  // Deliberately not noexcept: the standard library then keeps each name's hash next to its
  // entry, so a lookup compares hashes before names and never hashes a stored name again.
  [[nodiscard]] std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
  [[nodiscard]] std::size_t operator()(const FieldKey& key) const noexcept { return key.hash; }
};

// Byte-wise equality of field names in any of the forms FieldNameHash accepts.
struct FieldNameEqual {
  using is_transparent = void;
  [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const noexcept {
    return a == b;
  }
  [[nodiscard]] bool operator()(const FieldKey& a, std::string_view b) const noexcept {
    return a.name == b;
  }
  [[nodiscard]] bool operator()(std::string_view a, const FieldKey& b) const noexcept {
    return a == b.name;
  }
};

// A row's field values by field name. Names are matched byte for byte; the iteration order
// carries no meaning and is never used.
using FieldMap = std::unordered_map<std::string, std::string, FieldNameHash, FieldNameEqual>;

// One project item as a project source delivers it.
struct ProjectRow {
  std::string item_id;  // the source's identifier of the item, not interpreted here
  FieldMap fields;      // field values by field name

  friend bool operator==(const ProjectRow&, const ProjectRow&) = default;
};

// A recipient mapped from a row, or one record of a caller's snapshot of existing recipients.
// The field order is the order in which the row mapping fills them.
struct Recipient {
  std::string item_id;
  std::optional<std::string> discord_username;
  std::optional<std::string> discord_user_id;
  std::optional<std::string> avatar_hash;
  std::optional<std::string> avatar_gh_sha;
  std::string recipient_key;  // never empty in a mapped recipient
  std::optional<std::string> shopify_profile_url;
  std::optional<std::string> purpose;
  std::optional<std::string> purpose_color;  // always present in a mapped recipient
  std::optional<std::string> vision_rx_od;
  std::optional<std::string> vision_rx_os;
  std::vector<std::string> product_names;
  std::vector<std::string> product_shopify_urls;

  friend bool operator==(const Recipient&, const Recipient&) = default;
};

// Emitted by the row mapping for each row from which no recipient key can be derived.
struct IngestWarning {
  std::string item_id;  // the skipped row's item_id
  std::string message;  // the reason

  friend bool operator==(const IngestWarning&, const IngestWarning&) = default;
};

// The outcome of mapping one list of rows: every row ends in exactly one of the two lists.
struct MappedRows {
  std::vector<Recipient> recipients;    // one per row that yielded a key, in row order
  std::vector<IngestWarning> warnings;  // one per row that yielded no key, in row order

  friend bool operator==(const MappedRows&, const MappedRows&) = default;
};

}  // namespace service::sync::github_ingest
