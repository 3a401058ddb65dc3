// Plain value records of the recipient ingest: project rows, recipients, warnings, mapped rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "github_ingest/field_map.hpp"

namespace service::sync::github_ingest {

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
