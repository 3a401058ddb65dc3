// The ingest run: fetch rows from a project source, map them, diff them against a snapshot.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "github_ingest/diff.hpp"
#include "github_ingest/records.hpp"
#include "github_ingest/source.hpp"

namespace service::sync::github_ingest {

// The two selectors of a run, handed to ProjectSource::fetch_rows unchanged and in this order.
struct IngestConfig {
  std::string first;
  std::string second;

  friend bool operator==(const IngestConfig&, const IngestConfig&) = default;
};

// The result of a successful run.
struct IngestReport {
  std::vector<Recipient> recipients;    // mapped recipients in row order, shared keys included
  std::vector<IngestWarning> warnings;  // one per skipped row, in row order
  RecipientDiff diff;                   // the snapshot compared with `recipients`

  friend bool operator==(const IngestReport&, const IngestReport&) = default;
};

// Fetches the rows once with config.first and config.second, maps them and diffs the mapped
// recipients against the snapshot `existing`. A failed fetch is returned unchanged, and nothing
// else happens. Uses the source, the config and the snapshot read-only and keeps none of them.
[[nodiscard]] std::expected<IngestReport, GithubError> run_ingest(
    const ProjectSource& source, const IngestConfig& config,
    const std::vector<Recipient>& existing);

}  // namespace service::sync::github_ingest
