// Synthetic project rows and snapshots shaped like a real recipient project.
#pragma once

#include <cstddef>
#include <vector>

#include "github_ingest/records.hpp"

namespace service::sync::github_ingest::bench {

// `count` rows of 8 to 10 fields, values of 20 to 60 bytes (the colour name excepted): 5% of
// the rows have neither a profile URL nor a title, 10% reuse the login of an earlier row.
// The same count always gives the same rows.
[[nodiscard]] std::vector<ProjectRow> make_rows(std::size_t count);

// A snapshot holding, for 90% of the distinct keys of `mapped`, a record with that key (a fifth
// of them with a different item_id or Discord name), plus records with keys that `mapped`
// lacks, so that both sides have about the same size.
[[nodiscard]] std::vector<Recipient> make_snapshot(const std::vector<Recipient>& mapped);

}  // namespace service::sync::github_ingest::bench
