// Row mapping: project rows to recipients, with a warning for each row that yields no key.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "github_ingest/records.hpp"

namespace service::sync::github_ingest {

// The message of every warning the mapping emits (the dash is U+2014).
inline constexpr std::string_view kMissingKeyMessage =
    "missing Title and github_profile_url \u2014 cannot derive recipient key";

// The names of the fields the mapping reads, matched byte for byte; it ignores every other field.
inline constexpr std::array<std::string_view, 13> kReadFields = {"Title",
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

// Maps every row, in order, to a recipient or, when no key can be derived, to a warning.
// The key is the lowercased last path segment of a "github_profile_url" that contains the
// GitHub host marker, else the trimmed "Title" (see recipient_key_from_title). Reads the rows,
// copies their texts and never fails.
[[nodiscard]] MappedRows map_project_rows(const std::vector<ProjectRow>& rows);

// The trimmed "Title" of the row when it has one that is not blank. Otherwise appends one
// warning with the row's item_id and kMissingKeyMessage to `warnings` and returns "".
[[nodiscard]] std::string recipient_key_from_title(const ProjectRow& row,
                                                   std::vector<IngestWarning>& warnings);

}  // namespace service::sync::github_ingest
